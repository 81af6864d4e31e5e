// The robot channel against the fake marketplace's robots over TLS on loopback: each robot's
// signing as its service checks it, and every kind of failure as a reason without the address,
// token or secret.

#include "alert/robot_channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "alert/robot_message.h"
#include "alert_test_data.h"
#include "marketplace.h"

namespace quillet {
namespace {

using fake::Fault;
using fake::RobotService;
using test::TwoAlerts;

const std::string kDigest =
    "排名提醒（2条）\n"
    "连衣裙 · 520000000101 排名下降：第12名 → 第19名（↓7）\n"
    "连衣裙 · 520000000101 被超过：夏季新款（某某旗舰店）等2个商品";

class RobotChannelTest : public ::testing::Test {
protected:
    // Each test gets its own fixture, so every test starts with a new fake marketplace served over
    // HTTPS on loopback.
    RobotChannelTest() : market_(test::Marketplace::https()) {
        // Sends depend on this step. The later test that unsets QUILLET_CA_FILE expects a
        // certificate failure and no delivered message.
        market_.trustCertificate();
        // The tokens are left as the fake has them. expectNoSecretIn reads them back from
        // robotAccounts() rather than assuming values.
        fake::RobotAccounts accounts;
        // Giving the fake the same secrets the tests hand to channels makes it verify signatures,
        // which is why DingTalk and Feishu report signatureChecked as true.
        accounts.dingTalkSecret = kDingTalkSecret;
        accounts.feishuSecret = kFeishuSecret;
        market_->setRobotAccounts(accounts);
    }

    // The address carries the service's current token. Tests that change accounts or stop the fake
    // capture it first.
    std::string webhook(RobotService service) const { return market_->robotWebhook(service); }

    // A fresh channel is built per call with no clock argument. Nothing carries over between two
    // sends except the fake's own state and logs.
    DeliveryResult send(RobotService service, const std::string& secret) {
        return RobotChannel(webhook(service), secret).send(TwoAlerts());
    }

    // A failure's reason names neither the host, nor the robot's token, nor a secret.
    void expectNoSecretIn(const std::string& reason) const {
        // The list is read at call time, so after WrongTokensAreRefused changes the accounts, it
        // holds the tokens now set in the fake.
        const fake::RobotAccounts accounts = market_->robotAccounts();
        // Each entry is wrapped as std::string so the braced list has a single element type. The
        // host name is checked alongside the tokens and both secrets.
        for (const std::string& secret :
             {std::string("robots.localhost"), accounts.dingTalkToken, accounts.weComKey,
              accounts.feishuToken, std::string(kDingTalkSecret), std::string(kFeishuSecret)}) {
            // find returns npos only when the text is absent. The streamed reason shows the full
            // text when the expectation fails.
            EXPECT_EQ(reason.find(secret), std::string::npos) << reason;
        }
    }

    // The same value goes to the fake in the constructor and to channels in the tests. Rows that
    // pass another value are the ones expected to be refused.
    static constexpr const char* kDingTalkSecret =
        "SEC4f8a1c0e2b9d7f6a5c3e1b0d9f8a7c6e5b4d3c2a1f0e9d8c7b6a5f4e3d2c1b0a";
    static constexpr const char* kFeishuSecret = "qK9qH9nZl9tR4dB8";

    // Used with "->" for the fake server's calls and with "." for trustCertificate and stop.
    test::Marketplace market_;
};

TEST_F(RobotChannelTest, EachRobotTakesTheDigestItsOwnWay) {
    struct Row {
        const char* name;
        RobotService service;
        std::string secret;
        bool signatureChecked;
    };
    // WeCom gets an empty secret and expects signatureChecked false, while the other two are
    // signed with the fixture's secrets.
    const Row rows[] = {
        {"DingTalk with its secret", RobotService::DingTalk, kDingTalkSecret, true},
        {"Feishu with its secret", RobotService::Feishu, kFeishuSecret, true},
        {"WeCom", RobotService::WeCom, "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // This clears the request log so that the ASSERT below sees only this row's request. Robot
        // messages from earlier rows are still counted, hence "before".
        market_->clearLog();
        const std::size_t before = market_->robotMessages().size();
        const DeliveryResult result = send(row.service, row.secret);
        EXPECT_TRUE(result.sent) << result.reason;
        EXPECT_EQ(result.reason, "");
        const std::vector<fake::RobotMessage> messages = market_->robotMessages();
        // ASSERT rather than EXPECT, so back() is never called on a list that did not grow.
        ASSERT_EQ(messages.size(), before + 1);
        EXPECT_EQ(messages.back().service, row.service);
        // All three services must receive the identical digest text, whatever envelope each one's
        // body puts around it.
        EXPECT_EQ(messages.back().text, kDigest);
        EXPECT_EQ(messages.back().signatureChecked, row.signatureChecked);

        // One JSON POST over TLS that carries no cookie.
        const std::vector<fake::LoggedRequest> requests = market_->requests(fake::kRobots);
        // Exactly one request per send: no retry, no second call and no preflight.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "POST");
        EXPECT_TRUE(requests[0].tls);
        EXPECT_EQ(requests[0].header("Content-Type"), "application/json; charset=utf-8");
        // The robot requests must carry no Cookie header value.
        EXPECT_EQ(requests[0].header("Cookie"), "");
    }
}

TEST_F(RobotChannelTest, PlainHookGetsTheAlertsAsJson) {
    const std::string hook = webhook(RobotService::PlainJson);
    // With an empty secret the request is unsigned, so nothing in it depends on the send time.
    const DeliveryResult result = RobotChannel(hook, "").send(TwoAlerts());
    EXPECT_TRUE(result.sent) << result.reason;
    const std::vector<fake::RobotMessage> messages = market_->robotMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].service, RobotService::PlainJson);
    // Passing 0 as the time still gives the same body, because the plain JSON body holds the
    // alerts' own raise times, not the send time.
    EXPECT_EQ(messages[0].body, BuildRobotRequest(hook, "", TwoAlerts(), 0).body);
}

TEST_F(RobotChannelTest, SignsTheServiceRefusesAreFailuresWithItsReason) {
    // Taken once, so both shifted clocks derive from the same instant.
    const auto now = std::chrono::system_clock::now();
    // msAt returns a clock that always answers one fixed instant in milliseconds since the epoch.
    // For example, now minus 2 hours is 7,200,000 ms before now.
    auto msAt = [](std::chrono::system_clock::time_point at) {
        return [at] {
            return static_cast<std::int64_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch())
                    .count());
        };
    };
    struct Row {
        const char* name;
        RobotService service;
        std::string secret;
        // Rows with {} test the secret alone, while the two shifted rows test the timestamp with
        // the right secret.
        RobotChannel::Clock clock;
        std::string reason;
    };
    // Shared by the wrong-secret and no-secret rows. An unsigned request gets the same answer as a
    // wrongly signed one.
    const std::string dingTalkSign =
        "被拒收（错误码310000）：sign not match, more: "
        "[https://ding-doc.dingtalk.com/doc#/serverapi2/qf2nxq]";
    // Feishu answers bad signatures and bad timestamps with one code and message, so its "two
    // hours early" row expects this same text. DingTalk's late row gets its own message.
    const std::string feishuSign =
        "被拒收（错误码19021）：sign match fail or timestamp is not within one hour from current "
        "time";
    const Row rows[] = {
        {"DingTalk, wrong secret", RobotService::DingTalk, "SECwrong", {}, dingTalkSign},
        {"DingTalk, no secret", RobotService::DingTalk, "", {}, dingTalkSign},
        {"DingTalk, two hours late", RobotService::DingTalk, kDingTalkSecret,
         msAt(now - std::chrono::hours(2)),
         "被拒收（错误码310000）：invalid timestamp, more: "
         "[https://ding-doc.dingtalk.com/doc#/serverapi2/qf2nxq]"},
        {"Feishu, wrong secret", RobotService::Feishu, "wrong", {}, feishuSign},
        {"Feishu, no secret", RobotService::Feishu, "", {}, feishuSign},
        {"Feishu, two hours early", RobotService::Feishu, kFeishuSecret,
         msAt(now + std::chrono::hours(2)), feishuSign},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const DeliveryResult result =
            RobotChannel(webhook(row.service), row.secret, row.clock).send(TwoAlerts());
        EXPECT_FALSE(result.sent);
        EXPECT_EQ(result.reason, row.reason);
        // Each reason quotes the service's message but must not echo the host, a token or a
        // secret.
        expectNoSecretIn(result.reason);
    }
    // Across all six rows the fake accepted no message.
    EXPECT_TRUE(market_->robotMessages().empty());
}

TEST_F(RobotChannelTest, WrongTokensAreRefused) {
    fake::RobotAccounts accounts = market_->robotAccounts();
    // Captured before setRobotAccounts, so these addresses keep the old tokens that the fake no
    // longer accepts.
    const std::string dingTalk = webhook(RobotService::DingTalk);
    const std::string weCom = webhook(RobotService::WeCom);
    const std::string feishu = webhook(RobotService::Feishu);
    // Appending one character makes each stored token differ from the one in the captured address.
    accounts.dingTalkToken += "x";
    accounts.weComKey += "x";
    accounts.feishuToken += "x";
    market_->setRobotAccounts(accounts);
    const DeliveryResult d = RobotChannel(dingTalk, kDingTalkSecret).send(TwoAlerts());
    EXPECT_EQ(d.reason, "被拒收（错误码300001）：token is not exist");
    const DeliveryResult w = RobotChannel(weCom, "").send(TwoAlerts());
    // Checked only by prefix, so the rest of WeCom's message may vary.
    EXPECT_TRUE(w.reason.starts_with("被拒收（错误码93000）：invalid webhook url")) << w.reason;
    const DeliveryResult f = RobotChannel(feishu, kFeishuSecret).send(TwoAlerts());
    EXPECT_EQ(f.reason,
              "被拒收（错误码19001）：param invalid: incoming webhook access token invalid");
    for (const DeliveryResult& result : {d, w, f}) {
        EXPECT_FALSE(result.sent);
        expectNoSecretIn(result.reason);
    }
}

// Each robot's own rate-limit answer spoils only the next try.
TEST_F(RobotChannelTest, RateLimitIsAFailureThatSaysSoAndPasses) {
    struct Row {
        RobotService service;
        std::string secret;
        std::string reason;
    };
    // Each reason is the rate-limit prefix followed by the service's own message. The plain JSON
    // hook gets a generic one.
    const Row rows[] = {
        {RobotService::DingTalk, kDingTalkSecret,
         "发送太频繁，被限流：send too fast, exceed 20 times per minute"},
        {RobotService::WeCom, "",
         "发送太频繁，被限流：api freq out of limit, hint: [1735689600000006], from ip: "
         "127.0.0.1, more info at https://open.work.weixin.qq.com/devtool/query?e=45009"},
        {RobotService::Feishu, kFeishuSecret,
         "发送太频繁，被限流：frequency limited psm[lark.oapi.app_platform_runtime]appID[1]"},
        {RobotService::PlainJson, "", "发送太频繁，被限流：rate limited"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        Fault once;
        once.kind = Fault::Kind::RateLimit;
        // With times set to 1, the fault hits only the next request to the robots, which is why
        // the second send below goes through.
        once.times = 1;
        market_->setFault(fake::kRobots, once);
        const std::size_t before = market_->robotMessages().size();
        const DeliveryResult limited = send(row.service, row.secret);
        EXPECT_FALSE(limited.sent);
        EXPECT_EQ(limited.reason, row.reason);
        // A rate-limited send leaves no message behind.
        EXPECT_EQ(market_->robotMessages().size(), before);
        const DeliveryResult next = send(row.service, row.secret);
        EXPECT_TRUE(next.sent) << next.reason;
        EXPECT_EQ(market_->robotMessages().size(), before + 1);
    }
}

TEST_F(RobotChannelTest, ServerFaultsAndAnUntrustedCertificateFail) {
    struct Row {
        const char* name;
        Fault::Kind kind;
        std::string reason;
    };
    // Each fault maps to a fixed reason that quotes nothing from the answer.
    const Row rows[] = {
        {"HTTP 500", Fault::Kind::Status500, "服务器返回HTTP 500"},
        {"connection closed without an answer", Fault::Kind::DropConnection, "没有回答"},
        {"a page in place of the robot's answer", Fault::Kind::HtmlErrorPage, "回答无法识别"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Until cleared: libcurl sends again once when a kept-alive connection closes unanswered.
        Fault fault;
        fault.kind = row.kind;
        market_->setFault(fake::kRobots, fault);
        const DeliveryResult result = send(RobotService::DingTalk, kDingTalkSecret);
        // Cleared right after the send, so the fault cannot reach the next row or the certificate
        // check below.
        market_->clearFaults();
        EXPECT_FALSE(result.sent);
        EXPECT_EQ(result.reason, row.reason);
        expectNoSecretIn(result.reason);
    }
    // None of the three faulted sends delivered anything.
    EXPECT_TRUE(market_->robotMessages().empty());

    // Certificates are checked: without the fake's certificate trusted, nothing is sent.
    ::unsetenv("QUILLET_CA_FILE");
    const DeliveryResult untrusted = send(RobotService::DingTalk, kDingTalkSecret);
    EXPECT_FALSE(untrusted.sent);
    EXPECT_EQ(untrusted.reason, "证书验证失败");
    EXPECT_TRUE(market_->robotMessages().empty());
}

TEST_F(RobotChannelTest, RobotThatIsDownCannotBeReached) {
    // Captured before stopping, so the channel aims at the address the server used to listen on.
    const std::string hook = webhook(RobotService::DingTalk);
    market_.stop();
    const DeliveryResult result = RobotChannel(hook, kDingTalkSecret).send(TwoAlerts());
    EXPECT_FALSE(result.sent);
    // A refused connection gives a reason with no address in it.
    EXPECT_EQ(result.reason, "连接失败");
}

// A robot whose answer quotes the address's token gets it back masked.
TEST_F(RobotChannelTest, ReasonQuotingTheTokenMasksIt) {
    const std::string token = market_->robotAccounts().dingTalkToken;
    // The handler replaces the fake's robot answer. It returns status 200 with a DingTalk-style
    // body whose errmsg contains the real token.
    market_->setHandler(fake::kRobots, [token](const fake::LoggedRequest&) {
        return std::optional<fake::Answer>(
            fake::Answer{200,
                         "application/json",
                         R"({"errcode":300001,"errmsg":"token )" + token + R"( is not exist"})",
                         {}});
    });
    const DeliveryResult result = send(RobotService::DingTalk, kDingTalkSecret);
    // The error code and the rest of the message are kept, and only the token becomes "***".
    EXPECT_EQ(result.reason, "被拒收（错误码300001）：token *** is not exist");
}

TEST_F(RobotChannelTest, AddressThatIsNoWebAddressIsRefusedBeforeSending) {
    // An empty string, an address with no scheme, and an ftp address are all refused.
    for (const char* address : {"", "robots.localhost/robot/send", "ftp://h/robot/send"}) {
        const DeliveryResult result = RobotChannel(address, "").send(TwoAlerts());
        EXPECT_FALSE(result.sent);
        EXPECT_EQ(result.reason, "机器人地址无效");
    }
    // No request reached the fake, so the check happens before any connection is made.
    EXPECT_TRUE(market_->requests(fake::kRobots).empty());
}

}  // namespace
}  // namespace quillet
