#pragma once
// The group-chat robots' webhooks: their answers, shaped like the services' own, and their
// sign checks, done as the services document them.

#include <chrono>
#include <optional>
#include <string>

#include "fake-marketplace/fake_marketplace.h"

namespace quillet::fake {

inline constexpr const char* kRobotsHost = "robots.localhost";
inline constexpr const char* kDingTalkPath = "/robot/send";
inline constexpr const char* kWeComPath = "/cgi-bin/webhook/send";
inline constexpr const char* kFeishuPathPrefix = "/open-apis/bot/v2/hook/";
inline constexpr const char* kPlainHookPath = "/alerts/hook";

// The path and query of a robot's webhook.
std::string robotWebhookTarget(RobotService service, const RobotAccounts& accounts);

// Answers a request to the robots' host; `accepted` is set when the answer is the robot's
// success. `now` is the server's clock, which signed timestamps must be within an hour of.
Answer robotAnswer(const LoggedRequest& request, const RobotAccounts& accounts,
                   std::chrono::system_clock::time_point now,
                   std::optional<RobotMessage>& accepted);

// The robot's own answer to a sender that posts too often.
Answer robotRateLimitAnswer(const LoggedRequest& request);

// Base64 of HMAC-SHA256 over message, keyed with key.
std::string hmacSha256Base64(const std::string& key, const std::string& message);

}  // namespace quillet::fake
