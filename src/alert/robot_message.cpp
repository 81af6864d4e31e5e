/*
 * Builds what goes to a group-chat robot and judges its answer, with no network access of its own.
 * The webhook's path picks one of four formats through splitUrl. BuildRobotRequest uses that
 * format to send either a text digest capped at the robot's byte limit or a JSON list of the
 * alerts. For DingTalk or Feishu it adds a timestamp and an HMAC-SHA256 signature when a secret is
 * given. RobotVerdict reads the HTTP status, then the format's result-code member, and quotes the
 * robot's own message. RobotSecrets and WithoutSecrets mask the webhook's tokens and the secret in
 * any reason that echoes them.
 */
#include "alert/robot_message.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <nlohmann/json.hpp>
#include <optional>

#include "alert/alert_rules.h"
#include "text/coding.h"
#include "track/track_rules.h"

namespace quillet {

namespace {

using Json = nlohmann::ordered_json;

// Matched against the whole path, so a trailing slash or any extra segment falls through to
// PlainJson.
constexpr std::string_view kDingTalkPath = "/robot/send";
constexpr std::string_view kWeComPath = "/cgi-bin/webhook/send";
// Feishu's token follows this prefix as the last path segment. RobotSecrets masks it too.
constexpr std::string_view kFeishuPathPrefix = "/open-apis/bot/v2/hook/";

// What each robot takes in one text message, with room left for the JSON around it: DingTalk
// 20000 bytes, WeCom 2048 bytes of content, Feishu 20 KB of request body.
constexpr std::size_t kDingTalkTextBytes = 19000;
// WeCom's limit is used as it stands: the JSON wrapper is not counted against the content.
constexpr std::size_t kWeComTextBytes = 2048;
constexpr std::size_t kFeishuTextBytes = 18000;

// A robot's message quoted in a reason is cut to this many bytes.
constexpr std::size_t kMaxQuotedBytes = 200;

// Each member is a view into the caller's string, so that string must outlive the parts.
struct UrlParts {
    std::string_view beforeQuery;  // scheme, host and path
    std::string_view path;
    std::string_view query;  // without the "?"
};

UrlParts splitUrl(std::string_view url) {
    url = url.substr(0, url.find('#'));
    UrlParts parts;
    const std::size_t question = url.find('?');
    parts.beforeQuery = url.substr(0, question);
    if (question != std::string_view::npos) {
        parts.query = url.substr(question + 1);
    }
    const std::size_t scheme = parts.beforeQuery.find("://");
    const std::size_t hostStart = scheme == std::string_view::npos ? 0 : scheme + 3;
    // The host starts after "://", or at 0 when there is no scheme. With no slash after the host,
    // the path stays empty, which makes the format PlainJson.
    const std::size_t slash = parts.beforeQuery.find('/', hostStart);
    if (slash != std::string_view::npos) {
        parts.path = parts.beforeQuery.substr(slash);
    }
    return parts;
}

std::string isoUtc(std::int64_t seconds) {
    const auto t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    // gmtime_r is the POSIX thread-safe form, filling the caller's struct rather than a shared
    // one.
    gmtime_r(&t, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return stamp;
}

std::string base64(const unsigned char* data, std::size_t size) {
    // Base64 takes 4 characters per started group of 3 bytes. A 32-byte SHA-256 digest gives 4 *
    // 11 = 44 characters.
    std::string out(4 * ((size + 2) / 3), '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
    // A negative return from EVP_EncodeBlock leaves the string empty rather than resizing to a
    // huge length.
    out.resize(static_cast<std::size_t>(std::max(written, 0)));
    return out;
}

std::string hmacSha256Base64(std::string_view key, std::string_view message) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    // An empty message still needs a valid pointer.
    static const unsigned char kEmpty = 0;
    const auto* data =
        message.empty() ? &kEmpty : reinterpret_cast<const unsigned char*>(message.data());
    if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), data, message.size(),
             digest.data(), &length) == nullptr) {
        // When HMAC fails the signature is empty, and the request still goes out with it.
        return "";
    }
    return base64(digest.data(), length);
}

// The longest start of the text that is at most maxBytes and ends between two characters.
std::string_view cutUtf8(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) {
        return text;
    }
    // Steps back over UTF-8 continuation bytes (10xxxxxx). Example: "排名" is 6 bytes; a cut at 4
    // lands inside "名", so end moves back to 3 and only "排" remains.
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

std::string jsonDump(const Json& json) {
    // Text that is not UTF-8 goes out with U+FFFD in its place rather than failing the send.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The count is of all alerts given, even when the digest lists fewer of them.
std::string digestHead(std::size_t count) {
    std::string head = "排名提醒（";
    head += std::to_string(count);
    head += "条）";
    return head;
}

// A robot's result code. A member that is present but no number is never a success.
struct ResultCode {
    // False for a present member that is no integer and no short digit string, such as true or
    // "abc". RobotVerdict then rejects the answer without showing a code.
    bool numeric = false;
    long long value = 0;
};

// The member as a code, also when written as a string of digits; nothing when absent.
std::optional<ResultCode> codeOf(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) {
        return std::nullopt;
    }
    if (it->is_number_integer()) {
        return ResultCode{true, it->get<long long>()};
    }
    if (it->is_string()) {
        const std::string& text = it->get_ref<const std::string&>();
        // At most 17 digits, so std::stoll cannot overflow or throw. Signs, blanks and an empty
        // string make the member non-numeric.
        if (!text.empty() && text.size() < 18 &&
            std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return ResultCode{true, std::stoll(text)};
        }
    }
    return ResultCode{};
}

// The robot's own words about its answer, as one short plain line.
std::string robotMessage(const Json& object) {
    // The first non-empty string among these keys wins, so "errmsg" takes precedence over "msg".
    for (const char* key : {"errmsg", "msg", "StatusMessage", "message", "error"}) {
        const auto it = object.find(key);
        if (it != object.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
            // The cut keeps whole characters, so a 200-byte limit never splits a multibyte
            // character.
            return std::string(
                cutUtf8(TerminalCell(it->get_ref<const std::string&>()), kMaxQuotedBytes));
        }
    }
    return "";
}

// Joins with a full-width colon, matching the Chinese reason text. An empty message leaves the
// reason as it is.
std::string withMessage(std::string reason, const std::string& message) {
    if (!message.empty()) {
        reason += "：";
        reason += message;
    }
    return reason;
}

DeliveryResult failed(std::string reason) {
    return DeliveryResult{false, std::move(reason)};
}

bool isRateLimit(RobotFormat format, long long code) {
    switch (format) {
        case RobotFormat::DingTalk:
            return code == 130101;
        case RobotFormat::WeCom:
            return code == 45009;
        case RobotFormat::Feishu:
            return code == 11232;
        case RobotFormat::PlainJson:
            return false;
    }
    // Reached only by a value outside the four enumerators.
    return false;
}

// The member that carries the robot's result code: the first of those its format uses.
std::optional<ResultCode> resultCode(RobotFormat format, const Json& object) {
    std::vector<const char*> keys;
    switch (format) {
        case RobotFormat::DingTalk:
        case RobotFormat::WeCom:
            keys = {"errcode"};
            break;
        case RobotFormat::Feishu:
            keys = {"code", "StatusCode"};
            break;
        case RobotFormat::PlainJson:
            keys = {"errcode", "code"};
            break;
    }
    // A present but non-numeric member still returns an engaged optional and stops the search. For
    // Feishu, a string "code" of "abc" hides a numeric StatusCode.
    for (const char* key : keys) {
        if (std::optional<ResultCode> code = codeOf(object, key)) {
            return code;
        }
    }
    return std::nullopt;
}

}  // namespace

RobotFormat RobotFormatOf(std::string_view webhook) {
    const std::string_view path = splitUrl(webhook).path;
    if (path == kDingTalkPath) {
        return RobotFormat::DingTalk;
    }
    if (path == kWeComPath) {
        return RobotFormat::WeCom;
    }
    // The strict size check demands a non-empty token after the prefix. The bare prefix counts as
    // PlainJson.
    if (path.size() > kFeishuPathPrefix.size() && path.starts_with(kFeishuPathPrefix)) {
        return RobotFormat::Feishu;
    }
    return RobotFormat::PlainJson;
}

std::string RobotDigestText(const std::vector<AlertRecord>& alerts, std::size_t maxBytes) {
    std::string text = digestHead(alerts.size());
    for (std::size_t i = 0; i < alerts.size(); ++i) {
        const std::string line = TerminalCell(alerts[i].alert.text);
        if (maxBytes > 0) {
            // Keep room for the line that counts what is left out.
            std::string rest = "\n……另有";
            rest += std::to_string(alerts.size() - i);
            rest += "条未列出";
            const bool last = i + 1 == alerts.size();
            const std::size_t need = text.size() + 1 + line.size() + (last ? 0 : rest.size() + 4);
            if (need > maxBytes) {
                text += rest;
                break;
            }
        }
        text += '\n';
        text += line;
    }
    return text;
}

std::string DingTalkSign(std::string_view secret, std::int64_t timestampMs) {
    std::string message = std::to_string(timestampMs);
    message += '\n';
    message += secret;
    // The secret is both the key and the tail of the signed message.
    return hmacSha256Base64(secret, message);
}

std::string FeishuSign(std::string_view secret, std::int64_t timestampSeconds) {
    std::string key = std::to_string(timestampSeconds);
    key += '\n';
    key += secret;
    // The reverse of DingTalk: the timestamp and the secret form the key, and the message is
    // empty.
    return hmacSha256Base64(key, "");
}

RobotRequest BuildRobotRequest(std::string_view webhook, std::string_view secret,
                               const std::vector<AlertRecord>& alerts, std::int64_t nowMs) {
    RobotRequest request;
    // The fragment is dropped so that the appended query parameters are not swallowed into it.
    request.url = std::string(webhook.substr(0, webhook.find('#')));
    Json body;
    // The format comes from the whole webhook, which splitUrl also strips of its fragment.
    switch (RobotFormatOf(webhook)) {
        case RobotFormat::DingTalk:
            if (!secret.empty()) {
                // Continues an existing query such as "?access_token=t" with "&"; otherwise starts
                // one.
                request.url += request.url.find('?') == std::string::npos ? '?' : '&';
                request.url += "timestamp=";
                request.url += std::to_string(nowMs);
                request.url += "&sign=";
                // Base64 may hold "+", "/" and "=", which must be percent-encoded to survive in a
                // query value.
                request.url += urlEncode(DingTalkSign(secret, nowMs), true, true);
            }
            body["msgtype"] = "text";
            body["text"]["content"] = RobotDigestText(alerts, kDingTalkTextBytes);
            break;
        case RobotFormat::WeCom:
            body["msgtype"] = "text";
            body["text"]["content"] = RobotDigestText(alerts, kWeComTextBytes);
            break;
        case RobotFormat::Feishu:
            if (!secret.empty()) {
                // Integer division: nowMs 1234567 gives a timestamp of 1234 seconds, which is both
                // sent as a string and signed.
                const std::int64_t seconds = nowMs / 1000;
                body["timestamp"] = std::to_string(seconds);
                body["sign"] = FeishuSign(secret, seconds);
            }
            body["msg_type"] = "text";
            body["content"]["text"] = RobotDigestText(alerts, kFeishuTextBytes);
            break;
        // Only here does the body carry each alert's fields rather than a text digest, and no byte
        // limit applies.
        case RobotFormat::PlainJson: {
            Json list = Json::array();
            for (const AlertRecord& record : alerts) {
                Json item;
                item["keyword"] = record.alert.pair.keyword;
                item["item"] = record.alert.pair.itemId;
                item["kind"] = AlertKindWord(record.alert.kind);
                item["text"] = record.alert.text;
                // raisedAt is read as seconds since the epoch and written as ISO 8601 in UTC.
                item["raised_at"] = isoUtc(record.raisedAt);
                list.push_back(std::move(item));
            }
            body["alerts"] = std::move(list);
            break;
        }
    }
    // ordered_json keeps members in insertion order, so "msgtype" precedes "text" in the body.
    request.body = jsonDump(body);
    return request;
}

DeliveryResult RobotVerdict(long status, std::string_view body, RobotFormat format) {
    // Parsing without exceptions: a non-JSON body becomes a discarded value, which is no object,
    // so no message or code is read from it.
    const Json parsed = Json::parse(body, nullptr, false);
    const bool isObject = parsed.is_object();
    const std::string message = isObject ? robotMessage(parsed) : std::string();
    // HTTP 429 is checked before the 2xx range and labelled a rate limit, quoting "HTTP 429" when
    // the robot gave no message.
    if (status == 429) {
        return failed(withMessage("发送太频繁，被限流", message.empty() ? "HTTP 429" : message));
    }
    if (status < 200 || status > 299) {
        std::string reason = "服务器返回HTTP ";
        reason += std::to_string(status);
        return failed(withMessage(std::move(reason), message));
    }
    // A 2xx answer that is not a JSON object leaves no code. It counts only for PlainJson.
    const std::optional<ResultCode> code =
        isObject ? resultCode(format, parsed) : std::optional<ResultCode>();
    if (!code) {
        // A plain endpoint needs no code of its own; a robot always answers with one.
        if (format == RobotFormat::PlainJson) {
            return DeliveryResult{true, ""};
        }
        return failed("回答无法识别");
    }
    // Example: WeCom answering {"errcode":0} is sent; {"errcode":45009,"errmsg":"m"} gives
    // "发送太频繁，被限流：m"; {"errcode":93000} gives "被拒收（错误码93000）".
    if (code->numeric && code->value == 0) {
        return DeliveryResult{true, ""};
    }
    if (code->numeric && isRateLimit(format, code->value)) {
        return failed(withMessage("发送太频繁，被限流", message));
    }
    std::string reason = "被拒收";
    if (code->numeric) {
        reason += "（错误码";
        reason += std::to_string(code->value);
        reason += "）";
    }
    return failed(withMessage(std::move(reason), message));
}

std::vector<std::string> RobotSecrets(std::string_view webhook, std::string_view secret) {
    std::vector<std::string> secrets;
    if (!secret.empty()) {
        secrets.emplace_back(secret);
    }
    // The secret comes first; a value that appears raw and URL-decoded is listed in both forms,
    // since a reason may echo either.
    const UrlParts parts = splitUrl(webhook);
    std::string_view query = parts.query;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const std::size_t eq = pair.find('=');
        // Short values (a flag, a page number) are no secret and would blot out common text.
        if (eq != std::string_view::npos && pair.size() - eq - 1 >= 6) {
            secrets.emplace_back(pair.substr(eq + 1));
            secrets.push_back(urlDecode(pair.substr(eq + 1), true));
        }
        // The last pair has no "&" after it, so the loop ends on an empty rest.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    }
    // Without the size check of RobotFormatOf, a bare prefix yields an empty token, removed just
    // below.
    if (parts.path.starts_with(kFeishuPathPrefix)) {
        secrets.emplace_back(parts.path.substr(kFeishuPathPrefix.size()));
    }
    std::erase_if(secrets, [](const std::string& s) { return s.empty(); });
    // Longest first, so that a secret holding another is replaced whole.
    std::sort(secrets.begin(), secrets.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    // std::unique drops only adjacent equal strings. After sorting by length, the raw and decoded
    // forms of a value with nothing to decode sit side by side.
    secrets.erase(std::unique(secrets.begin(), secrets.end()), secrets.end());
    return secrets;
}

std::string WithoutSecrets(std::string text, const std::vector<std::string>& secrets) {
    for (const std::string& secret : secrets) {
        if (secret.empty()) {
            continue;
        }
        // The search resumes 3 bytes past the start of the inserted "***", never inside it.
        // Example: "tok tok" with secret "tok" becomes "*** ***".
        for (std::size_t at = text.find(secret); at != std::string::npos;
             at = text.find(secret, at + 3)) {
            text.replace(at, secret.size(), "***");
        }
    }
    return text;
}

}  // namespace quillet
