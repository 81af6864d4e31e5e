// The robots' requests and the verdicts on their answers, as tables. The sign vectors were
// computed apart from this code (Python's hmac and base64 modules) and are fixed here.

#include "alert/robot_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alert_test_data.h"

namespace quillet {
namespace {

using test::MakeAlert;
using test::TwoAlerts;

// This must match the digest the channel test expects. The request table below wraps it in each
// service's JSON.
const std::string kDigest =
    "排名提醒（2条）\n"
    "连衣裙 · 520000000101 排名下降：第12名 → 第19名（↓7）\n"
    "连衣裙 · 520000000101 被超过：夏季新款（某某旗舰店）等2个商品";

// Hosts play no part: loopback, localhost and other hosts map to the same formats as the services'
// own hosts when the path matches.
TEST(RobotFormat, DecidedByThePathAlone) {
    struct Row {
        const char* webhook;
        RobotFormat format;
    };
    const Row rows[] = {
        {"https://oapi.dingtalk.com/robot/send?access_token=abc", RobotFormat::DingTalk},
        {"http://127.0.0.1:8080/robot/send?access_token=abc", RobotFormat::DingTalk},
        {"http://robots.localhost/robot/send", RobotFormat::DingTalk},
        {"https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=k-1", RobotFormat::WeCom},
        {"http://[::1]:99/cgi-bin/webhook/send?key=k-1", RobotFormat::WeCom},
        {"https://open.feishu.cn/open-apis/bot/v2/hook/0a1b-2c3d", RobotFormat::Feishu},
        {"https://open.larksuite.com/open-apis/bot/v2/hook/0a1b", RobotFormat::Feishu},
        {"http://localhost:1/open-apis/bot/v2/hook/t#frag", RobotFormat::Feishu},
        // A hook without its token, a longer path, the path in the query or the fragment, or
        // the path's words in the host are not the robots'.
        {"https://open.feishu.cn/open-apis/bot/v2/hook/", RobotFormat::PlainJson},
        {"https://oapi.dingtalk.com/robot/send/more", RobotFormat::PlainJson},
        {"https://oapi.dingtalk.com/robot/sendx", RobotFormat::PlainJson},
        {"https://example.com/alerts/hook?next=/robot/send", RobotFormat::PlainJson},
        {"https://example.com/alerts#/cgi-bin/webhook/send", RobotFormat::PlainJson},
        {"https://robot/send", RobotFormat::PlainJson},
        {"https://example.com", RobotFormat::PlainJson},
        {"", RobotFormat::PlainJson},
    };
    // The webhook is streamed so a failing row names its address.
    for (const Row& row : rows) {
        EXPECT_EQ(RobotFormatOf(row.webhook), row.format) << row.webhook;
    }
}

TEST(RobotSign, MatchesVectorsComputedApart) {
    // "+", "/" and "=" in the first are what the URL encoding must turn into %2B, %2F and %3D.
    EXPECT_EQ(DingTalkSign("SEC0123456789abcdef钉钉", 1735689600123),
              "+7p+FVyz8HJYmCiOgF1LrEDB/0vyrFD4S3295d5D4IE=");
    // This vector has no "+", "/" or "=" to escape except the padding.
    EXPECT_EQ(DingTalkSign("SECabc", 1700000000000),
              "jcUpW0QmtKduN03n4JqQ0PBosVjqnM8gU7fIIvsDmCM=");
    // Feishu signs with seconds where DingTalk signs with milliseconds. The request table's
    // 1735689600123 ms becomes the "1735689600" in Feishu's body.
    EXPECT_EQ(FeishuSign("feishu-secret-xyz", 1735689600),
              "LwiuHN2qDNUOTZbVhI0CMB7PqMKeuR/aN2rxRuZ89CM=");
}

TEST(RobotRequest, EachFormatsBodyAndSigning) {
    struct Row {
        const char* name;
        std::string webhook;
        std::string secret;
        std::string url;
        std::string body;
    };
    // A webhook that already has a query gets "&timestamp=...&sign=..." appended. The one without
    // a query below starts them with "?".
    const std::string dingTalk = "https://oapi.dingtalk.com/robot/send?access_token=tok123";
    const std::string dingTalkText =
        R"({"msgtype":"text","text":{"content":")" + std::string(kDigest) + R"("}})";
    // Only DingTalk changes the URL when signing. Feishu puts timestamp and sign first in the
    // body. WeCom ignores any secret. Plain JSON drops the fragment "#x" and sends each alert's
    // fields with its raise time as UTC.
    const Row rows[] = {
        {"DingTalk signed", dingTalk, "SEC0123456789abcdef钉钉",
         dingTalk + "&timestamp=1735689600123&sign=%2B7p%2BFVyz8HJYmCiOgF1LrEDB%2F0vyrFD4S3295d5D4"
                    "IE%3D",
         dingTalkText},
        {"DingTalk unsigned", dingTalk, "", dingTalk, dingTalkText},
        {"DingTalk stand-in without a query", "http://127.0.0.1:9/robot/send",
         "SEC0123456789abcdef钉钉",
         "http://127.0.0.1:9/robot/send?timestamp=1735689600123&sign=%2B7p%2BFVyz8HJYmCiOgF1Lr"
         "EDB%2F0vyrFD4S3295d5D4IE%3D",
         dingTalkText},
        {"WeCom ignores a secret", "https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=k-1",
         "unused", "https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=k-1",
         R"({"msgtype":"text","text":{"content":")" + kDigest + R"("}})"},
        {"Feishu signed", "https://open.feishu.cn/open-apis/bot/v2/hook/h00k", "feishu-secret-xyz",
         "https://open.feishu.cn/open-apis/bot/v2/hook/h00k",
         R"({"timestamp":"1735689600","sign":"LwiuHN2qDNUOTZbVhI0CMB7PqMKeuR/aN2rxRuZ89CM=",)"
         R"("msg_type":"text","content":{"text":")" +
             kDigest + R"("}})"},
        {"Feishu unsigned", "https://open.feishu.cn/open-apis/bot/v2/hook/h00k", "",
         "https://open.feishu.cn/open-apis/bot/v2/hook/h00k",
         R"({"msg_type":"text","content":{"text":")" + kDigest + R"("}})"},
        {"plain JSON", "https://example.com/alerts/hook#x", "unused",
         "https://example.com/alerts/hook",
         R"({"alerts":[{"keyword":"连衣裙","item":"520000000101","kind":"drop",)"
         R"("text":"连衣裙 · 520000000101 排名下降：第12名 → 第19名（↓7）",)"
         R"("raised_at":"2025-01-01T00:00:00Z"},)"
         R"({"keyword":"连衣裙","item":"520000000101","kind":"overtaken",)"
         R"("text":"连衣裙 · 520000000101 被超过：夏季新款（某某旗舰店）等2个商品",)"
         R"("raised_at":"2025-01-01T00:00:01Z"}]})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Newlines in the digest are JSON escapes in the body.
        std::string body = row.body;
        // The search resumes at "at", which holds only "\\" after the replace, so the loop finds
        // the next newline and cannot stop on its own output.
        for (std::size_t at = body.find('\n'); at != std::string::npos; at = body.find('\n', at)) {
            body.replace(at, 1, "\\n");
        }
        // One fixed time, in milliseconds, for every row, so the signed rows match the vectors
        // above.
        const RobotRequest request =
            BuildRobotRequest(row.webhook, row.secret, TwoAlerts(), 1735689600123);
        EXPECT_EQ(request.url, row.url);
        EXPECT_EQ(request.body, body);
    }
}

TEST(RobotRequest, PlainJsonNamesEveryKindByItsWord) {
    const std::vector<std::pair<AlertKind, std::string>> kinds = {
        {AlertKind::Drop, "drop"},       {AlertKind::Top10, "top10"},
        {AlertKind::Lost, "lost"},       {AlertKind::Overtaken, "overtaken"},
        {AlertKind::Failing, "failing"},
    };
    for (const auto& [kind, word] : kinds) {
        // The alert is raised at 0, so its raise time reads as the epoch.
        const RobotRequest request = BuildRobotRequest("http://h/alerts/hook", "",
                                                       {MakeAlert(1, kind, "k", "1", "t", 0)}, 0);
        EXPECT_EQ(request.body, R"({"alerts":[{"keyword":"k","item":"1","kind":")" + word +
                                    R"(","text":"t","raised_at":"1970-01-01T00:00:00Z"}]})");
    }
}

TEST(RobotDigest, NetworkTextStaysOnItsLineAndNoneIsEmpty) {
    const std::vector<AlertRecord> alerts = {
        MakeAlert(1, AlertKind::Overtaken, "k", "1", "被超过：标题\n第二行\r\t（店\x01铺）", 0),
    };
    // Each control character becomes one space: "\n" gives one, "\r\t" gives two, and "\x01" gives
    // one. The header counts 1.
    EXPECT_EQ(RobotDigestText(alerts), "排名提醒（1条）\n被超过：标题 第二行  （店 铺）");
    // With no alerts, only the header line remains, with no trailing newline.
    EXPECT_EQ(RobotDigestText({}), "排名提醒（0条）");
}

// WeCom takes 2048 bytes of content: a long digest keeps the lines that fit, whole, and counts
// the rest.
TEST(RobotDigest, LongDigestKeepsWholeLinesAndCountsTheRest) {
    std::vector<AlertRecord> alerts;
    // The item numbers in the texts run from 110 to 209, so every line differs and the order can
    // be checked.
    for (int i = 0; i < 100; ++i) {
        alerts.push_back(MakeAlert(
            i, AlertKind::Drop, "连衣裙", "520000000101",
            "连衣裙 · 5200000001" + std::to_string(10 + i) + " 排名下降：第12名 → 第19名（↓7）",
            0));
    }
    const std::string text = RobotDigestText(alerts, 2048);
    // The cut keeps within the byte limit and never splits a multi-byte character.
    EXPECT_LE(text.size(), 2048u);
    EXPECT_TRUE(test::IsUtf8(text));
    std::vector<std::string> lines;
    // For the last line, end is npos, so substr takes the rest of the text, and the loop breaks
    // after pushing it.
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    // At least the header, one alert line and the closing count line.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "排名提醒（100条）");
    // listed excludes the header and the closing line. For example, if 30 lines are listed, the
    // closing line counts 70.
    const std::size_t listed = lines.size() - 2;
    for (std::size_t i = 0; i < listed; ++i) {
        // Kept lines are the first alerts in their order, each whole.
        EXPECT_EQ(lines[i + 1], alerts[i].alert.text);
    }
    EXPECT_EQ(lines.back(), "……另有" + std::to_string(100 - listed) + "条未列出");

    // Through the request, WeCom's content stays within its limit; DingTalk's takes them all.
    const RobotRequest weCom =
        BuildRobotRequest("http://h/cgi-bin/webhook/send?key=k1", "", alerts, 0);
    // The WeCom path applies the 2048-byte cap, so its body has the closing count. DingTalk's has
    // no cap at this size and holds even the last alert.
    EXPECT_NE(weCom.body.find("条未列出"), std::string::npos);
    const RobotRequest dingTalk = BuildRobotRequest("http://h/robot/send", "", alerts, 0);
    EXPECT_EQ(dingTalk.body.find("条未列出"), std::string::npos);
    EXPECT_NE(dingTalk.body.find(alerts.back().alert.text), std::string::npos);
}

TEST(RobotVerdict, SuccessCodesRateLimitsAndRefusals) {
    struct Row {
        const char* name;
        RobotFormat format;
        long status;
        std::string body;
        bool sent;
        std::string reason;
    };
    using F = RobotFormat;
    const std::string feishuOk =
        R"({"StatusCode":0,"StatusMessage":"success","code":0,"data":{},"msg":"success"})";
    // Each format reads its own code field. DingTalk also takes the code as text, WeCom rejects an
    // answer with only "code", and Feishu accepts either "StatusCode" or "code". A non-2xx status
    // fails even with a success code, appending errmsg when present. 429 counts as a rate limit
    // from the status alone.
    const Row rows[] = {
        {"DingTalk ok", F::DingTalk, 200, R"({"errcode":0,"errmsg":"ok"})", true, ""},
        {"DingTalk code as text", F::DingTalk, 200, R"({"errcode":"0","errmsg":"ok"})", true, ""},
        {"DingTalk wrong sign", F::DingTalk, 200,
         R"({"errcode":310000,"errmsg":"sign not match, more: [https://ding-doc.dingtalk.com/doc#/serverapi2/qf2nxq]"})",
         false,
         "被拒收（错误码310000）：sign not match, more: "
         "[https://ding-doc.dingtalk.com/doc#/serverapi2/qf2nxq]"},
        {"DingTalk rate limit", F::DingTalk, 200,
         R"({"errcode":130101,"errmsg":"send too fast, exceed 20 times per minute"})", false,
         "发送太频繁，被限流：send too fast, exceed 20 times per minute"},
        {"DingTalk without its code", F::DingTalk, 200, R"({"errmsg":"ok"})", false,
         "回答无法识别"},
        {"DingTalk page in place of JSON", F::DingTalk, 200, "<html>ok</html>", false,
         "回答无法识别"},
        {"WeCom ok", F::WeCom, 200, R"({"errcode":0,"errmsg":"ok"})", true, ""},
        {"WeCom rate limit", F::WeCom, 200, R"({"errcode":45009,"errmsg":"api freq out of limit"})",
         false, "发送太频繁，被限流：api freq out of limit"},
        {"WeCom bad key", F::WeCom, 200, R"({"errcode":93000,"errmsg":"invalid webhook url"})",
         false, "被拒收（错误码93000）：invalid webhook url"},
        {"WeCom answers with Feishu's code", F::WeCom, 200, R"({"code":0})", false, "回答无法识别"},
        {"Feishu ok", F::Feishu, 200, feishuOk, true, ""},
        {"Feishu older answer", F::Feishu, 200, R"({"StatusCode":0,"StatusMessage":"success"})",
         true, ""},
        {"Feishu wrong sign", F::Feishu, 200,
         R"({"code":19021,"data":{},"msg":"sign match fail or timestamp is not within one hour from current time"})",
         false,
         "被拒收（错误码19021）：sign match fail or timestamp is not within one hour from current "
         "time"},
        {"Feishu rate limit", F::Feishu, 200,
         R"({"code":11232,"data":{},"msg":"frequency limited psm[lark.oapi.app_platform_runtime]appID[1]"})",
         false,
         "发送太频繁，被限流：frequency limited psm[lark.oapi.app_platform_runtime]appID[1]"},
        // 9499 is Feishu's code for any bad request, not a rate limit of its own.
        {"Feishu bad request", F::Feishu, 200, R"({"code":9499,"msg":"Bad Request","data":{}})",
         false, "被拒收（错误码9499）：Bad Request"},
        {"HTTP 429", F::DingTalk, 429, "", false, "发送太频繁，被限流：HTTP 429"},
        {"HTTP 500 page", F::DingTalk, 500, "<html><h1>500</h1></html>", false,
         "服务器返回HTTP 500"},
        {"HTTP 500 with the robot's words", F::WeCom, 500, R"({"errcode":-1,"errmsg":"系统繁忙"})",
         false, "服务器返回HTTP 500：系统繁忙"},
        {"a redirect", F::Feishu, 302, "", false, "服务器返回HTTP 302"},
        {"a success code under a failing status", F::DingTalk, 503,
         R"({"errcode":0,"errmsg":"ok"})", false, "服务器返回HTTP 503：ok"},
        {"plain empty", F::PlainJson, 200, "", true, ""},
        {"plain no content", F::PlainJson, 204, "", true, ""},
        {"plain text", F::PlainJson, 200, "ok", true, ""},
        {"plain object", F::PlainJson, 202, R"({"ok":true})", true, ""},
        {"plain array", F::PlainJson, 200, "[1,2]", true, ""},
        {"plain code 0", F::PlainJson, 200, R"({"code":0})", true, ""},
        {"plain errcode", F::PlainJson, 200, R"({"errcode":5,"errmsg":"bad"})", false,
         "被拒收（错误码5）：bad"},
        {"plain code that is no number", F::PlainJson, 200, R"({"code":"E1","msg":"nope"})", false,
         "被拒收：nope"},
        {"plain 404", F::PlainJson, 404, "", false, "服务器返回HTTP 404"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The verdict depends only on the status, the body and the format.
        const DeliveryResult result = RobotVerdict(row.status, row.body, row.format);
        EXPECT_EQ(result.sent, row.sent);
        EXPECT_EQ(result.reason, row.reason);
    }
    // Without a format the answer is judged as a plain endpoint's.
    EXPECT_TRUE(RobotVerdict(200, "").sent);
    // This fails as in the plain errcode row, whereas DingTalk would call that code a rate limit.
    EXPECT_FALSE(RobotVerdict(200, R"({"errcode":130101})").sent);
}

TEST(RobotVerdict, QuotedMessageIsOneShortLine) {
    const DeliveryResult control =
        RobotVerdict(200, R"({"errcode":1,"errmsg":"a\nb\u001b[31mc"})", RobotFormat::DingTalk);
    // The newline and the ESC character each become a space, while the printable rest is kept.
    EXPECT_EQ(control.reason, "被拒收（错误码1）：a b [31mc");
    // 150 bytes, then three-byte characters across the 200-byte cut.
    const std::string longMessage(150, 'x');
    std::string wide;
    for (int i = 0; i < 40; ++i) {
        wide += "长";
    }
    // 150 ASCII bytes plus 40 three-byte characters make 270 bytes. The 50 bytes left under 200
    // hold 16 whole characters (48 bytes), so the cut must drop the partial one.
    const DeliveryResult cut = RobotVerdict(
        200, R"({"errcode":1,"errmsg":")" + longMessage + wide + R"("})", RobotFormat::DingTalk);
    EXPECT_LE(cut.reason.size(), std::string("被拒收（错误码1）：").size() + 200);
    EXPECT_TRUE(test::IsUtf8(cut.reason));
    // The ASCII part before the cut survives whole.
    EXPECT_TRUE(cut.reason.find(longMessage) != std::string::npos);
}

TEST(RobotSecrets, ReasonsLoseTokensAndTheSecret) {
    // The token comes from the access_token parameter. Other parameters such as x=1 are not
    // treated as secrets and stay in the text.
    const std::vector<std::string> dingTalk = RobotSecrets(
        "https://oapi.dingtalk.com/robot/send?access_token=0123456789abcdef&x=1", "SECabcdef");
    EXPECT_EQ(WithoutSecrets("token 0123456789abcdef with SECabcdef, x=1", dingTalk),
              "token *** with ***, x=1");
    const std::vector<std::string> feishu =
        RobotSecrets("https://open.feishu.cn/open-apis/bot/v2/hook/0a1b2c3d-4e5f", "");
    // For a Feishu hook, the token is the path's last segment.
    EXPECT_EQ(WithoutSecrets("hook 0a1b2c3d-4e5f invalid", feishu), "hook *** invalid");
    // A percent-encoded token is caught in both spellings.
    const std::vector<std::string> encoded =
        RobotSecrets("http://h/cgi-bin/webhook/send?key=k%2Bey-12345", "");
    // Both the encoded and the decoded spelling are in the list, so each is masked.
    EXPECT_EQ(WithoutSecrets("k+ey-12345 / k%2Bey-12345", encoded), "*** / ***");
}

}  // namespace
}  // namespace quillet
