#pragma once
// Alerts on the desktop: one notification per digest through the session bus's notification
// service (org.freedesktop.Notifications), from the window's jobs and from a command-line run
// alike.

#include <cstddef>
#include <string>
#include <vector>

#include "alert/alert.h"

namespace quillet {

// How long a send waits for the notification service's answer.
inline constexpr int kDesktopTimeoutMs = 5000;

// Reasons of a failed send.
inline constexpr const char* kNoSessionBus = "没有桌面会话总线";
inline constexpr const char* kNoNotificationService = "没有桌面通知服务";
inline constexpr const char* kNotificationServiceSilent = "桌面通知服务没有应答";
inline constexpr const char* kNotificationServiceFailed = "桌面通知服务出错：";
inline constexpr const char* kNotificationServiceOddReply = "桌面通知服务的应答不对";

// "排名提醒（N条）".
std::string DesktopSummary(std::size_t count);
// One line per alert text, in the order given. The service may read the body as markup, so
// "&", "<" and ">" become entities and a title from the network shows as typed; a line break
// inside a text becomes a space, so each alert stays one line.
std::string DesktopBody(const std::vector<AlertRecord>& alerts);

class DesktopChannel : public AlertChannel {
public:
    // appId names the application's icon (the desktop entry's id).
    explicit DesktopChannel(std::string appId, int timeoutMs = kDesktopTimeoutMs);

    AlertChannelId id() const override { return AlertChannelId::Desktop; }
    // Sent once the service answers with the notification's id. Safe on any thread; it needs no
    // event loop and waits at most the timeout for the answer. An empty digest shows nothing
    // and counts as delivered.
    DeliveryResult send(const std::vector<AlertRecord>& alerts) override;

private:
    std::string appId_;
    int timeoutMs_;
};

}  // namespace quillet
