#pragma once
// The rank tracking page (VIP功能 › 排名跟踪): the watch list, adding a pair, checking every
// entry as one worker, the list's menu (the chart from the history, one check, removal), and
// the record of every finder press.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "export/table.h"
#include "track/history.h"
#include "ui/event_table.h"
#include "ui/ui.h"
#include "ui/worker_slot.h"

namespace quillet {

// The rank history: a store, why there is none, or how to open it.
struct HistoryAccess {
    // The opened store, or null and the reason shown in its place.
    using Opener = std::function<std::pair<std::shared_ptr<HistoryStore>, std::string>()>;

    std::shared_ptr<HistoryStore> store;
    std::string error;  // shown in place of the history when store is null
    // When set, store and error come from it at the first use by a job: reaching a server may
    // take seconds, which the window thread must never wait for.
    Opener open = {};
};

// What the bound handlers share: the store, the pairs the list shows row by row, and the check
// worker.
class TrackState {
public:
    explicit TrackState(HistoryAccess history) : history_(std::move(history)) {}

    // The first call opens the history (once; a job calling meanwhile waits for that open).
    HistoryStore* store() const;
    const std::string& openError() const;

    std::vector<RankPair> rows() const;
    void setRows(std::vector<RankPair> rows);
    WorkerSlot& checkWorker() { return checkWorker_; }
    // What follows a whole run of checks from the window (the alerts it raises); set before
    // the first run.
    void setAfterRun(Routine routine);
    Routine afterRun() const;

private:
    void openOnce() const;

    // Written once, under opened_, and only read after it.
    mutable HistoryAccess history_;
    mutable std::once_flag opened_;
    mutable std::mutex mutex_;
    std::vector<RankPair> rows_;
    Routine afterRun_;
    WorkerSlot checkWorker_;
};

// Fills the watch list and the progress label from the history.
void ShowWatchList(Ui& ui, TrackState& state);
void AddWatch(Ui& ui, TrackState& state);
// 按钮_立即检查: starts the worker that checks every entry, or ends it.
void ToggleChecks(Ui& ui, const std::shared_ptr<TrackState>& state);
// The worker: every entry once, in a random order, one at a time.
void CheckAllEntries(Ui& ui, TrackState& state);
void CheckSelectedEntry(Ui& ui, TrackState& state);
void RemoveSelectedEntry(Ui& ui, TrackState& state);
// Fills the chart page's four weeks from the selected entry's history and draws them.
void ShowSelectedCurve(Ui& ui, TrackState& state);
// The same for any pair (an alert's).
void ShowPairCurve(Ui& ui, TrackState& state, const RankPair& pair);

// Opens RivalsWindow on the pair's newest check of the local day that holds `day` (a UTC
// second): the results kept above the item, in rank order, with their moves, and the item's own
// row last. The window shows that day's check or none: an older day's rivals shown under today
// would pass for today's, so a day without a check opens the list empty and says so. A store
// failure is told in a message and opens nothing.
void ShowRivals(Ui& ui, HistoryStore& store, const RankPair& pair, std::int64_t day);
// 查看排名上方 of the watch list: today's rivals of the selected row's pair.
void ShowSelectedRivals(Ui& ui, TrackState& state);

// Records a finder press as a check of its pair (nothing without a store).
void RecordCheck(TrackState& state, const CheckRecord& check);

// Every recorded check as the history export writes it, one row per check (HistoryRow), oldest
// first.
ExportTable HistoryTable(const std::vector<CheckRecord>& checks);
// The choice of 导出历史…: every check of the selected pair, or of every pair when none is
// selected, exported through the save dialog.
void ExportHistory(Ui& ui, TrackState& state);

std::shared_ptr<TrackState> BindTrackHandlers(EventTable& events, HistoryAccess history);

}  // namespace quillet
