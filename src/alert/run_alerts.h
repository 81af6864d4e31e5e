#pragma once
// An alert run, behind the window, `quillet track run` and `quillet alert test`: the alerts the
// history's newest checks raise are stored first, then each channel gets one digest of what it
// has not yet received. The front ends only show what it reports.

#include <cstdint>
#include <string>
#include <vector>

#include "alert/alert.h"

namespace quillet {

// What one channel's try of a run gave, and how many alerts its digest held.
struct ChannelOutcome {
    AlertChannelId channel = AlertChannelId::Desktop;
    DeliveryResult result;
    int alerts = 0;
};

struct AlertRun {
    std::vector<AlertRecord> raised;       // this run's alerts, as stored
    std::vector<ChannelOutcome> channels;  // the channels that had something to send, in order
    std::string storeError;  // the first thing the history could not do; empty when all went
};

// Reads every watched pair's input (dayStart: the UTC second the local day began), raises what
// the rules give and stores it with a pending delivery for each channel given, then sends each
// channel its undelivered alerts (this run's and those still pending from before) as one
// digest and records the try. A channel with nothing undelivered sends nothing. When the alerts
// cannot be stored nothing is sent: an alert is never sent that the history does not keep.
AlertRun RunAlerts(AlertStore& store, const AlertSettings& settings,
                   const std::vector<AlertChannel*>& channels, std::int64_t now,
                   std::int64_t dayStart);

// "已送达：群机器人", or "送达失败：邮件：<reason>".
std::string ChannelLine(const ChannelOutcome& outcome);

// The text of the test alert.
inline constexpr const char* kTestAlertText = "Quillet 测试提醒：收到这条消息，说明提醒设置可用。";
// Sends one test alert, stored nowhere, to every channel given: its pair is "测试提醒" with no
// item, its id and check 0, its kind drop (no kind of its own; the text says what it is).
std::vector<ChannelOutcome> SendTestAlert(const std::vector<AlertChannel*>& channels,
                                          std::int64_t now);

}  // namespace quillet
