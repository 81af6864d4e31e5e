#pragma once
// What goes to a group-chat robot: the format its address names, the request that carries one
// digest of alerts, and the verdict on the robot's answer. Pure; RobotChannel sends.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "alert/alert.h"

namespace quillet {

enum class RobotFormat { DingTalk, WeCom, Feishu, PlainJson };

// Decided by the address's path alone, so that a stand-in on another host is treated like the
// service: /robot/send DingTalk, /cgi-bin/webhook/send WeCom, /open-apis/bot/v2/hook/<token>
// Feishu (and Lark), anything else PlainJson.
RobotFormat RobotFormatOf(std::string_view webhook);

struct RobotRequest {
    std::string url;   // the webhook, with DingTalk's timestamp and sign when signed
    std::string body;  // JSON, UTF-8
};

// The POST that carries the digest of these alerts. A secret signs DingTalk (timestamp in ms and
// sign in the query) and Feishu (timestamp in s and sign in the body); the others have no
// signing and ignore it. nowMs is the signing time, milliseconds since the epoch.
RobotRequest BuildRobotRequest(std::string_view webhook, std::string_view secret,
                               const std::vector<AlertRecord>& alerts, std::int64_t nowMs);

// The digest as the robots' text message shows it: "排名提醒（N条）", then one line per alert.
// A robot that takes fewer bytes than the alerts need gets the lines that fit and a last line
// counting the rest, within maxBytes (0: no limit).
std::string RobotDigestText(const std::vector<AlertRecord>& alerts, std::size_t maxBytes = 0);

// DingTalk's sign: Base64 of HMAC-SHA256 over "<timestampMs>\n<secret>" keyed with the secret
// (not yet URL-encoded).
std::string DingTalkSign(std::string_view secret, std::int64_t timestampMs);
// Feishu's sign: Base64 of HMAC-SHA256 over an empty message keyed with
// "<timestampSeconds>\n<secret>".
std::string FeishuSign(std::string_view secret, std::int64_t timestampSeconds);

// Sent only on HTTP 2xx with the robot's own success code (errcode 0; Feishu's code 0 or
// StatusCode 0). A plain JSON endpoint's 2xx counts unless its body is a JSON object with a
// non-zero errcode or code. Reasons are short Chinese texts with the robot's own message
// appended; a rate limit (DingTalk 130101, WeCom 45009, Feishu 11232, HTTP 429) says so.
DeliveryResult RobotVerdict(long status, std::string_view body,
                            RobotFormat format = RobotFormat::PlainJson);

// The webhook's parts that let anyone post to the robot (query values, Feishu's hook token) and
// the secret, so that a reason that echoes one of them can be cleaned (see WithoutSecrets).
std::vector<std::string> RobotSecrets(std::string_view webhook, std::string_view secret);
// The text with every occurrence of each secret replaced by "***".
std::string WithoutSecrets(std::string text, const std::vector<std::string>& secrets);

}  // namespace quillet
