#pragma once
// Rank alerts: what a run raises from the history's checks, where each alert goes, and the
// history's part that keeps them. Plain data and interfaces; the rules, the run, the channels
// and the store build on these.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "track/history.h"

namespace quillet {

// Stored as their words (drop, top10, lost, overtaken, failing), which are also the command's
// setting keys.
enum class AlertKind { Drop, Top10, Lost, Overtaken, Failing };

// Stored as their words (desktop, robot, mail).
enum class AlertChannelId { Desktop, Robot, Mail };

// Each kind's switch and the drop's threshold, and where alerts go. Secrets (the robot's
// address and secret, the mail password) never reach a log, a status line or `alert show`.
struct AlertSettings {
    bool drop = true;
    int dropPlaces = 5;  // a drop of at least this many places raises `drop`; 1 or more
    bool top10 = true;
    bool lost = true;
    bool overtaken = true;
    bool failing = true;

    bool desktop = true;
    std::string webhook;        // the group-chat robot's address; empty: no robot
    std::string webhookSecret;  // the robot's signing secret; empty: unsigned
    std::string smtp;           // smtp://host:port or smtps://host:port; empty: no mail
    std::string smtpUser;
    std::string smtpPassword;
    std::string mailFrom;  // empty: the SMTP user
    std::string mailTo;

    friend bool operator==(const AlertSettings&, const AlertSettings&) = default;
};

// What the rules need of one watched pair, read from the history in one go for every pair. A
// run reads it for ten thousand pairs at once, so the history reads what the rules look at and
// leaves the rest of each check empty.
struct AlertInput {
    RankPair pair;
    // The pair's newest complete (Found or NotFound) check and the complete check before it,
    // with their pair, outcome and rank; the newest one's id in the history. Kept results come
    // only where the rules compare them, when both found the item and the newest did not rise:
    // the newest's within the 10 ranks directly above it (rank, item, title, shop), and the
    // previous one's above it (rank and item), or its first result when none is above it, so
    // that a check that kept results is told from one recorded before results were kept.
    std::optional<CheckRecord> newestComplete;
    std::int64_t newestCompleteId = 0;
    std::optional<CheckRecord> previousComplete;
    // The pair's last checks of any outcome, newest first, with their outcome and page counts:
    // three, or fewer when a complete one comes first (the rules look no further back); and
    // the newest one's id.
    std::vector<CheckRecord> lastChecks;
    std::int64_t lastCheckId = 0;
    // Kinds the pair raised since the local day began, and kinds already raised by the check
    // each kind is judged on (so a check raises a kind once, whatever the day).
    std::vector<AlertKind> raisedToday;
    std::vector<AlertKind> raisedByJudgedCheck;
};

// An alert the rules raise, before it is stored.
struct RaisedAlert {
    RankPair pair;
    std::int64_t checkId = 0;  // the check it was judged on
    AlertKind kind = AlertKind::Drop;
    std::string text;  // "连衣裙 · 520000000101 排名下降：第12名 → 第19名（↓7）"

    friend bool operator==(const RaisedAlert&, const RaisedAlert&) = default;
};

enum class DeliveryState { Pending, Sent, Failed };

// One channel's delivery of one alert. A failed delivery is tried again on the next run.
struct Delivery {
    AlertChannelId channel = AlertChannelId::Desktop;
    DeliveryState state = DeliveryState::Pending;
    std::string reason;  // why the last try failed; empty otherwise
    int tries = 0;

    friend bool operator==(const Delivery&, const Delivery&) = default;
};

// A stored alert with its deliveries (one per channel that was set when it was raised).
struct AlertRecord {
    std::int64_t id = 0;
    RaisedAlert alert;
    std::int64_t raisedAt = 0;  // seconds since the epoch, UTC
    std::vector<Delivery> deliveries;

    friend bool operator==(const AlertRecord&, const AlertRecord&) = default;
};

// What one channel's try gave: sent only when the receiver acknowledged it.
struct DeliveryResult {
    bool sent = false;
    std::string reason;  // why not; empty when sent
};

// Where alerts go. A channel sends one digest of several alerts per try.
class AlertChannel {
public:
    virtual ~AlertChannel() = default;
    virtual AlertChannelId id() const = 0;
    virtual DeliveryResult send(const std::vector<AlertRecord>& alerts) = 0;
};

// The history's part that keeps alerts and their deliveries. Every call may be made from any
// thread; a database failure is a value (see Stored).
class AlertStore {
public:
    virtual ~AlertStore() = default;

    // The rules' input for every watched pair, in watch order. dayStart is the UTC second at
    // which the current local day began.
    virtual Stored<std::vector<AlertInput>> alertInputs(std::int64_t dayStart) = 0;
    // Stores the alerts in one transaction, each with a pending delivery for every channel
    // given, and returns them as stored, in the order given.
    virtual Stored<std::vector<AlertRecord>> raise(const std::vector<RaisedAlert>& alerts,
                                                   const std::vector<AlertChannelId>& channels,
                                                   std::int64_t raisedAt) = 0;
    // The alerts whose delivery on this channel is pending or failed, oldest first.
    virtual Stored<std::vector<AlertRecord>> undelivered(AlertChannelId channel) = 0;
    // Records one try of the channel for these alerts: sent, or failed with its reason (the
    // try count grows either way).
    virtual Stored<bool> recordDelivery(const std::vector<std::int64_t>& alertIds,
                                        AlertChannelId channel, const DeliveryResult& result) = 0;
    // The newest alerts, newest first, at most `limit`.
    virtual Stored<std::vector<AlertRecord>> alerts(int limit) = 0;
};

}  // namespace quillet
