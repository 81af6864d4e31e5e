/*
 * Drives an alert run against the store in a fixed order: read each pair's input, turn it into
 * alerts by the rules, store them with a pending delivery per channel, then give each channel its
 * undelivered records and record the try. SendTestAlert bypasses the store entirely. ChannelLine
 * formats one outcome for the front ends.
 */
#include "alert/run_alerts.h"

#include "alert/alert_rules.h"
#include "alert/alert_text.h"
#include "track/track_rules.h"

namespace quillet {

AlertRun RunAlerts(AlertStore& store, const AlertSettings& settings,
                   const std::vector<AlertChannel*>& channels, std::int64_t now,
                   std::int64_t dayStart) {
    AlertRun run;
    // Only the first store error is kept. Later failures still skip their step but leave
    // storeError as it was.
    auto failed = [&run](const std::string& error) {
        if (run.storeError.empty()) {
            run.storeError = error;
        }
    };

    Stored<std::vector<AlertInput>> inputs = store.alertInputs(dayStart);
    if (!inputs.ok()) {
        failed(inputs.error);
        return run;
    }
    std::vector<RaisedAlert> raised;
    for (const AlertInput& input : inputs.value) {
        std::vector<RaisedAlert> ofPair = AlertsOf(input, settings);
        raised.insert(raised.end(), ofPair.begin(), ofPair.end());
    }
    // With nothing new raised the store is not written, but the channels below still get alerts
    // pending from earlier runs.
    if (!raised.empty()) {
        std::vector<AlertChannelId> ids;
        for (const AlertChannel* channel : channels) {
            ids.push_back(channel->id());
        }
        // Every given channel's id goes along, so each new alert waits on each of them. If storing
        // fails, the run returns before any send.
        Stored<std::vector<AlertRecord>> stored = store.raise(raised, ids, now);
        if (!stored.ok()) {
            failed(stored.error);
            return run;
        }
        run.raised = std::move(stored.value);
    }

    for (AlertChannel* channel : channels) {
        Stored<std::vector<AlertRecord>> due = store.undelivered(channel->id());
        if (!due.ok()) {
            failed(due.error);
            // A channel whose backlog cannot be read is skipped; the remaining channels still
            // send.
            continue;
        }
        if (due.value.empty()) {
            continue;
        }
        ChannelOutcome outcome{channel->id(), channel->send(due.value),
                               static_cast<int>(due.value.size())};
        std::vector<std::int64_t> ids;
        for (const AlertRecord& record : due.value) {
            ids.push_back(record.id);
        }
        // The outcome is reported even when recording the delivery fails.
        if (Stored<bool> recorded = store.recordDelivery(ids, channel->id(), outcome.result);
            !recorded.ok()) {
            failed(recorded.error);
        }
        run.channels.push_back(std::move(outcome));
    }
    return run;
}

std::string ChannelLine(const ChannelOutcome& outcome) {
    if (outcome.result.sent) {
        return Cat({"已送达：", ChannelName(outcome.channel)});
    }
    // A reason may quote a server's answer: one line, whatever it held.
    return Cat(
        {"送达失败：", ChannelName(outcome.channel), "：", TerminalCell(outcome.result.reason)});
}

std::vector<ChannelOutcome> SendTestAlert(const std::vector<AlertChannel*>& channels,
                                          std::int64_t now) {
    AlertRecord test;
    // Not stored, so its record id and check stay at their defaults, and the item id is empty.
    test.alert.pair = {"测试提醒", "", RankKind::Organic};
    test.alert.text = kTestAlertText;
    test.raisedAt = now;
    std::vector<ChannelOutcome> outcomes;
    for (AlertChannel* channel : channels) {
        outcomes.push_back({channel->id(), channel->send({test}), 1});
    }
    return outcomes;
}

}  // namespace quillet
