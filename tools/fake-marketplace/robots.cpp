/*
 * Fakes the webhooks of three group-chat robot services and a plain JSON alert hook. robotAnswer
 * routes a POST by its path to one handler, which checks the token or key in the URL, then, if a
 * secret is set, a signed timestamp, then the JSON body, and answers with that service's own error
 * or success body. Only on success does a handler fill `accepted` with a RobotMessage holding the
 * text, whether a sign was verified, and the raw body. robotRateLimitAnswer gives each service's
 * throttling answer for the same paths. One HMAC-SHA256 plus Base64 helper backs both sign checks.
 */
#include "fake-marketplace/robots.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "fake-marketplace/answers.h"

namespace quillet::fake {

namespace {

using Json = nlohmann::ordered_json;

// WeCom takes at most this many bytes in a text message.
constexpr std::size_t kWeComMaxContent = 2048;
// Stamps more than an hour away from the server clock fail in either direction, so a sender whose
// clock is an hour and a second ahead is refused too.
constexpr std::chrono::hours kSignWindow{1};

// The status defaults to 200 because the services report most failures through the code in the
// body, not through the HTTP status.
Answer json(const Json& body, int status = 200) {
    Answer a;
    a.status = status;
    a.contentType = "application/json;charset=utf-8";
    a.body = body.dump();
    return a;
}

// The errcode/errmsg shape used by the DingTalk and WeCom answers; errcode 0 means success.
Answer errcode(int code, const std::string& message) {
    return json(Json{{"errcode", code}, {"errmsg", message}});
}

// The Feishu shape, which always carries an empty "data" object.
Answer feishu(int code, const std::string& message) {
    return json(Json{{"code", code}, {"data", Json::object()}, {"msg", message}});
}

// Non-POST requests and unknown paths get the shared HTML not-found page, not a JSON error.
Answer notFound() {
    Answer a;
    a.status = 404;
    a.body = notFoundPage();
    return a;
}

// Lower-casing lets "Application/JSON; charset=utf-8" pass, and the prefix test accepts any
// parameters after the type.
bool isJsonType(const LoggedRequest& r) {
    std::string type = r.header("Content-Type");
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return type.rfind("application/json", 0) == 0;
}

// A timestamp within the window of now; `unit` is the timestamp's length in seconds.
bool timely(const std::string& stamp, std::chrono::system_clock::time_point now,
            std::chrono::milliseconds unit) {
    // Empty, non-digit or over-16-digit stamps are refused before stoll. Sixteen digits stay below
    // the long long limit, so stoll cannot throw here.
    if (stamp.empty() || stamp.size() > 16 ||
        !std::all_of(stamp.begin(), stamp.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    // The stamp counts units since the epoch. For example, "5000" with a 1 ms unit is 5 s after
    // the epoch.
    const auto at = std::chrono::system_clock::time_point(unit * std::stoll(stamp));
    // Taking the absolute gap by hand judges future and past stamps alike.
    const auto gap = at > now ? at - now : now - at;
    return gap <= kSignWindow;
}

// The text message's content: DingTalk and WeCom {"msgtype":"text","text":{"content"}}, Feishu
// {"msg_type":"text","content":{"text"}}; nothing when the body holds none.
std::optional<std::string> textContent(const Json& body, const char* typeKey, const char* outer,
                                       const char* inner) {
    // Checking is_object first matters because nlohmann's value() throws on a non-object, and a
    // discarded parse is not an object. A missing type key yields null, which is not equal to
    // "text".
    if (!body.is_object() || body.value(typeKey, Json()) != "text") {
        return std::nullopt;
    }
    const auto it = body.find(outer);
    if (it == body.end() || !it->is_object()) {
        return std::nullopt;
    }
    const auto text = it->find(inner);
    if (text == it->end() || !text->is_string()) {
        return std::nullopt;
    }
    return text->get<std::string>();
}

// Checks run in order: token; then, only with a secret, presence of timestamp and sign, freshness,
// and the sign's value; then Content-Type; then the body. The first failure decides the answer, so
// a wrong token hides every later problem.
Answer dingTalk(const LoggedRequest& r, const RobotAccounts& accounts,
                std::chrono::system_clock::time_point now, std::optional<RobotMessage>& accepted) {
    if (r.query("access_token") != accounts.dingTalkToken) {
        return errcode(300001, "token is not exist");
    }
    // Stays false when no secret is configured, and is passed on in the RobotMessage.
    bool checked = false;
    if (!accounts.dingTalkSecret.empty()) {
        const std::string timestamp = r.query("timestamp");
        if (timestamp.empty() || r.query("sign").empty()) {
            return errcode(310000,
                           "sign not match, more: "
                           "[https://ding-doc.dingtalk.com/doc#/serverapi2/qf2nxq]");
        }
        if (!timely(timestamp, now, std::chrono::milliseconds(1))) {
            return errcode(310000,
                           "invalid timestamp, more: "
                           "[https://ding-doc.dingtalk.com/doc#/serverapi2/qf2nxq]");
        }
        // The query value is decoded once, as the service does: a sign sent without its "+"
        // encoded arrives with a space and fails.
        const std::string expected =
            hmacSha256Base64(accounts.dingTalkSecret, timestamp + "\n" + accounts.dingTalkSecret);
        // The expected sign is an HMAC keyed with the secret over "timestamp\nsecret". It is
        // compared byte for byte with the decoded query value.
        if (r.query("sign") != expected) {
            return errcode(310000,
                           "sign not match, more: "
                           "[https://ding-doc.dingtalk.com/doc#/serverapi2/qf2nxq]");
        }
        checked = true;
    }
    // Only this handler looks at Content-Type.
    if (!isJsonType(r)) {
        return errcode(43004, "无效的HTTP HEADER Content-Type");
    }
    // With exceptions off, bad JSON becomes a discarded value. textContent then rejects it as a
    // non-object, so a malformed body gets 40035 instead of throwing.
    const Json body = Json::parse(r.body, nullptr, false);
    const std::optional<std::string> content = textContent(body, "msgtype", "text", "content");
    if (!content) {
        return errcode(40035, "缺少参数 json");
    }
    accepted = RobotMessage{RobotService::DingTalk, *content, checked, r.body};
    return errcode(0, "ok");
}

// Authenticated by the key alone, with no sign step, so the accepted message is always marked
// unchecked.
Answer weCom(const LoggedRequest& r, const RobotAccounts& accounts,
             std::optional<RobotMessage>& accepted) {
    if (r.query("key") != accounts.weComKey) {
        return errcode(93000,
                       "invalid webhook url, hint: [1735689600000001], from ip: 127.0.0.1, "
                       "more info at https://open.work.weixin.qq.com/devtool/query?e=93000");
    }
    const Json body = Json::parse(r.body, nullptr, false);
    // Unlike DingTalk, bad JSON gets its own code, ahead of the message-type check.
    if (body.is_discarded()) {
        return errcode(40001, "invalid json, hint: [1735689600000002]");
    }
    const std::optional<std::string> content = textContent(body, "msgtype", "text", "content");
    if (!content) {
        return errcode(40008, "invalid message type, hint: [1735689600000003]");
    }
    // Emptiness is tested before length. The limit counts bytes, so 683 three-byte CJK characters
    // (2049 bytes) already exceed it.
    if (content->empty()) {
        return errcode(44004, "empty content, hint: [1735689600000004]");
    }
    if (content->size() > kWeComMaxContent) {
        return errcode(40058, "content exceed max length 2048, hint: [1735689600000005]");
    }
    accepted = RobotMessage{RobotService::WeCom, *content, false, r.body};
    return errcode(0, "ok");
}

Answer feishuHook(const LoggedRequest& r, const RobotAccounts& accounts,
                  std::chrono::system_clock::time_point now,
                  std::optional<RobotMessage>& accepted) {
    // robotAnswer has already matched the prefix, so this substr is in range. Everything after the
    // prefix, further slashes included, must equal the token exactly.
    if (r.path.substr(std::string(kFeishuPathPrefix).size()) != accounts.feishuToken) {
        return feishu(19001, "param invalid: incoming webhook access token invalid");
    }
    const Json body = Json::parse(r.body, nullptr, false);
    // The body must be an object before signing is looked at, because Feishu's timestamp and sign
    // travel in the body, not the query.
    if (!body.is_object()) {
        return feishu(9499, "Bad Request");
    }
    bool checked = false;
    if (!accounts.feishuSecret.empty()) {
        // The timestamp may come as a string or a number.
        const Json stamp = body.value("timestamp", Json());
        // A string stamp is used as sent and an unsigned number becomes its decimal text.
        // Negative, fractional or missing stamps become "" and then fail timely.
        const std::string timestamp = stamp.is_string()            ? stamp.get<std::string>()
                                      : stamp.is_number_unsigned() ? stamp.dump()
                                                                   : "";
        const Json sign = body.value("sign", Json());
        // Unlike DingTalk, the HMAC key here is "timestamp\nsecret" over an empty message, and the
        // stamp is in seconds.
        if (!timely(timestamp, now, std::chrono::seconds(1)) || !sign.is_string() ||
            sign.get<std::string>() !=
                hmacSha256Base64(timestamp + "\n" + accounts.feishuSecret, "")) {
            return feishu(19021,
                          "sign match fail or timestamp is not within one hour from current time");
        }
        checked = true;
    }
    const std::optional<std::string> content = textContent(body, "msg_type", "content", "text");
    if (!content) {
        return feishu(19002, "params error, msg_type need");
    }
    accepted = RobotMessage{RobotService::Feishu, *content, checked, r.body};
    // The success body carries both the StatusCode/StatusMessage pair and code/msg, each with
    // zero.
    return json(Json{{"StatusCode", 0},
                     {"StatusMessage", "success"},
                     {"code", 0},
                     {"data", Json::object()},
                     {"msg", "success"}});
}

// Accepts {"alerts":[...]} when every element is an object with string keyword, item, kind, text
// and raised_at fields; an empty array passes. The whole raw body becomes the message text.
Answer plainHook(const LoggedRequest& r, std::optional<RobotMessage>& accepted) {
    const Json body = Json::parse(r.body, nullptr, false);
    const auto alerts = body.is_object() ? body.find("alerts") : body.end();
    bool shaped = body.is_object() && alerts != body.end() && alerts->is_array();
    if (shaped) {
        for (const Json& alert : *alerts) {
            // Once shaped turns false it stays false; the loop runs on but cannot change the
            // result.
            for (const char* key : {"keyword", "item", "kind", "text", "raised_at"}) {
                shaped =
                    shaped && alert.is_object() && alert.contains(key) && alert.at(key).is_string();
            }
        }
    }
    if (!shaped) {
        return json(Json{{"ok", false}, {"error", "expected {\"alerts\":[...]}"}}, 400);
    }
    accepted = RobotMessage{RobotService::PlainJson, r.body, false, r.body};
    // "received" is the array's length, for example 0 for an empty array.
    return json(Json{{"ok", true}, {"received", alerts->size()}});
}

// Sized for padded Base64, four characters per three bytes rounded up: a 32-byte SHA-256 digest
// gives 4*((32+2)/3) = 44. The resize trims to the length EVP_EncodeBlock reports, or to empty if
// it reports a negative.
std::string base64(const unsigned char* data, std::size_t size) {
    std::string out(4 * ((size + 2) / 3), '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
    out.resize(static_cast<std::size_t>(std::max(n, 0)));
    return out;
}

}  // namespace

// HMAC reports the real digest length (32 for SHA-256), so only those bytes of the EVP_MAX_MD_SIZE
// buffer are encoded.
std::string hmacSha256Base64(const std::string& key, const std::string& message) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(message.c_str()), message.size(), digest.data(),
         &length);
    return base64(digest.data(), length);
}

// Tokens and keys are appended as they stand, without URL encoding.
std::string robotWebhookTarget(RobotService service, const RobotAccounts& accounts) {
    switch (service) {
        case RobotService::DingTalk:
            return std::string(kDingTalkPath) + "?access_token=" + accounts.dingTalkToken;
        case RobotService::WeCom:
            return std::string(kWeComPath) + "?key=" + accounts.weComKey;
        case RobotService::Feishu:
            return kFeishuPathPrefix + accounts.feishuToken;
        case RobotService::PlainJson:
            return kPlainHookPath;
    }
    return "";
}

// The Feishu route is matched by prefix because its token is part of the path; the other routes
// need an exact path.
Answer robotAnswer(const LoggedRequest& request, const RobotAccounts& accounts,
                   std::chrono::system_clock::time_point now,
                   std::optional<RobotMessage>& accepted) {
    if (request.method != "POST") {
        return notFound();
    }
    if (request.path == kDingTalkPath) {
        return dingTalk(request, accounts, now, accepted);
    }
    if (request.path == kWeComPath) {
        return weCom(request, accounts, accepted);
    }
    if (request.path.rfind(kFeishuPathPrefix, 0) == 0) {
        return feishuHook(request, accounts, now, accepted);
    }
    if (request.path == kPlainHookPath) {
        return plainHook(request, accepted);
    }
    return notFound();
}

// Matches on path alone, whatever the method. The three services answer HTTP 200 with their own
// throttling code, while any other path, the plain hook included, gets a 429 with Retry-After: 60.
Answer robotRateLimitAnswer(const LoggedRequest& request) {
    if (request.path == kDingTalkPath) {
        return errcode(130101, "send too fast, exceed 20 times per minute");
    }
    if (request.path == kWeComPath) {
        return errcode(45009,
                       "api freq out of limit, hint: [1735689600000006], from ip: "
                       "127.0.0.1, more info at "
                       "https://open.work.weixin.qq.com/devtool/query?e=45009");
    }
    if (request.path.rfind(kFeishuPathPrefix, 0) == 0) {
        return feishu(11232, "frequency limited psm[lark.oapi.app_platform_runtime]appID[1]");
    }
    Answer a = json(Json{{"error", "rate limited"}}, 429);
    a.headers.emplace_back("Retry-After", "60");
    return a;
}

}  // namespace quillet::fake
