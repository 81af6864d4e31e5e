#pragma once
// Rank tracking's records and the history store they live in. Plain data and an interface: the
// rules, the checks and the handlers use these without knowing the database engine behind them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillet {

// Which finder a watch entry or a check belongs to.
enum class RankKind { Organic, Paid };

// How a check ended. An incomplete or failed check is never taken for "not found".
enum class CheckOutcome {
    Found,       // a page held the item
    NotFound,    // every page was read and none held it
    Incomplete,  // some pages failed or met a login wall, and the others did not hold it
    Failed,      // no page could be read
};

// A keyword and an item, as watched and as checked.
struct RankPair {
    std::string keyword;  // trimmed, not empty
    std::string itemId;   // digits
    RankKind kind = RankKind::Organic;

    friend bool operator==(const RankPair&, const RankPair&) = default;
};

// A search result kept with a check, as its result row showed it.
struct KeptResult {
    int rank = 0;  // counted as the check counts its rank
    std::string itemId;
    std::string title;
    std::string shop;
    std::string price;
    std::string sales;

    friend bool operator==(const KeptResult&, const KeptResult&) = default;
};

// One check of one pair.
struct CheckRecord {
    RankPair pair;
    std::int64_t checkedAt = 0;  // seconds since the epoch, UTC
    CheckOutcome outcome = CheckOutcome::Failed;
    int page = 0;      // the page that held the item (Found only), 1-based
    int position = 0;  // the item's position on that page, as the finder shows it
    int rank = 0;      // items on the pages before plus the position (Found only)
    int pagesRead = 0;
    int pagesFailed = 0;
    // As the result row that held the item shows them (Found only).
    std::string title;
    std::string price;
    std::string sales;
    std::string shop;
    // In rank order, each rank once: the first results of page 1 when it was read, and those
    // directly above the item when it was found (see RankWalk::kept).
    std::vector<KeptResult> kept;
};

// What the watch list shows of one watched pair.
struct WatchFigures {
    RankPair pair;
    std::optional<CheckRecord> latest;  // the newest check of any outcome
    std::optional<int> bestRank;        // the best (lowest) rank of any Found check
    // The last Found or NotFound check made before dayStart (see HistoryStore::figures).
    std::optional<CheckRecord> previousDay;
};

// One check-all run (the window's button or `quillet track run`), for the "last checked" line.
struct RunSummary {
    std::int64_t finishedAt = 0;  // seconds since the epoch, UTC
    int checked = 0;              // entries checked
    int unsuccessful = 0;         // of those, Incomplete or Failed
};

// The newest check of a pair on one day, and the last complete (Found or NotFound) check made
// before it, whatever its day: the results each kept, to compare.
struct DayKept {
    CheckRecord newest;
    std::optional<CheckRecord> previous;
};

// What a store call gives: its value, or the engine's reason why it could not be done. A
// database failure is a value like any other, never an exception.
template <class T>
struct Stored {
    T value{};
    std::string error;  // empty when the call succeeded

    bool ok() const { return error.empty(); }
};

// The history of watch entries and checks. Every call may be made from any thread.
class HistoryStore {
public:
    virtual ~HistoryStore() = default;

    // Adds a watch entry; false (and nothing changed) when the pair is watched already.
    virtual Stored<bool> addWatch(const RankPair& pair) = 0;
    // Removes a watch entry; its checks stay, since every finder press is recorded anyway.
    // False when the pair was not watched.
    virtual Stored<bool> removeWatch(const RankPair& pair) = 0;
    // The watched pairs in the order they were added.
    virtual Stored<std::vector<RankPair>> watches() = 0;

    // Records one check as one transaction: a crash loses at most the check in progress.
    virtual Stored<bool> record(const CheckRecord& check) = 0;
    // The checks of one pair made at or after sinceUtc, oldest first.
    virtual Stored<std::vector<CheckRecord>> checks(const RankPair& pair,
                                                    std::int64_t sinceUtc) = 0;
    // Every check of every pair made at or after sinceUtc, oldest first.
    virtual Stored<std::vector<CheckRecord>> allChecks(std::int64_t sinceUtc) = 0;
    // The figures of every watched pair, in watch order. dayStart is the UTC second at which
    // the current local day began: previousDay is the last complete check before it.
    virtual Stored<std::vector<WatchFigures>> figures(std::int64_t dayStart) = 0;

    // The newest check of the pair made at or after dayStart and before dayEnd (UTC seconds),
    // with the previous complete check, both with their kept results; nothing without a check
    // in that time. The other reads leave kept results out.
    virtual Stored<std::optional<DayKept>> keptOfDay(const RankPair& pair, std::int64_t dayStart,
                                                     std::int64_t dayEnd) = 0;

    // The run that finished last, whoever ran it; nothing before the first run.
    virtual Stored<bool> recordRun(const RunSummary& run) = 0;
    virtual Stored<std::optional<RunSummary>> lastRun() = 0;
};

}  // namespace quillet
