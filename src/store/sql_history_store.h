#pragma once
// The rank history on SQLite or PostgreSQL through Qt SQL.

#include <memory>
#include <string>
#include <vector>

#include "alert/alert.h"
#include "store/location.h"
#include "track/history.h"

namespace quillet {

// A Qt SQL connection may only be used on the thread that made it, and calls come from many
// job threads: each store owns one thread that holds its connection and carries out every
// call in turn while the caller waits. Two stores (or two processes) on one SQLite file write
// side by side through WAL and a 5 s busy timeout. The same history keeps the alerts.
class SqlHistoryStore final : public HistoryStore, public AlertStore {
public:
    struct Opened {
        std::unique_ptr<SqlHistoryStore> store;
        std::string error;
    };
    // Connects, refuses a schema newer than this program's, and upgrades an older one in place.
    // A file that is not a database, or is damaged, is reported and left untouched.
    static Opened open(const HistoryLocation& location);

    ~SqlHistoryStore() override;

    Stored<bool> addWatch(const RankPair& pair) override;
    Stored<bool> removeWatch(const RankPair& pair) override;
    Stored<std::vector<RankPair>> watches() override;
    Stored<bool> record(const CheckRecord& check) override;
    Stored<std::vector<CheckRecord>> checks(const RankPair& pair, std::int64_t sinceUtc) override;
    Stored<std::vector<CheckRecord>> allChecks(std::int64_t sinceUtc) override;
    Stored<std::vector<WatchFigures>> figures(std::int64_t dayStart) override;
    Stored<std::optional<DayKept>> keptOfDay(const RankPair& pair, std::int64_t dayStart,
                                             std::int64_t dayEnd) override;
    Stored<bool> recordRun(const RunSummary& run) override;
    Stored<std::optional<RunSummary>> lastRun() override;

    Stored<std::vector<AlertInput>> alertInputs(std::int64_t dayStart) override;
    Stored<std::vector<AlertRecord>> raise(const std::vector<RaisedAlert>& alerts,
                                           const std::vector<AlertChannelId>& channels,
                                           std::int64_t raisedAt) override;
    Stored<std::vector<AlertRecord>> undelivered(AlertChannelId channel) override;
    Stored<bool> recordDelivery(const std::vector<std::int64_t>& alertIds, AlertChannelId channel,
                                const DeliveryResult& result) override;
    Stored<std::vector<AlertRecord>> alerts(int limit) override;

    // Records many checks as one transaction (imports, and filling a benchmark's history).
    Stored<bool> recordAll(const std::vector<CheckRecord>& checks);

    class Worker;

private:
    explicit SqlHistoryStore(std::unique_ptr<Worker> worker);

    std::unique_ptr<Worker> worker_;
};

}  // namespace quillet
