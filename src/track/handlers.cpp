/*
 * Connects the rank tracking page's buttons and list menu to the history store. BindTrackHandlers
 * makes one shared TrackState and binds each event to a handler that captures it. Each handler
 * first gets the store through TrackState, which opens it once on first use. A missing store is
 * reported as a message or in the progress label, and the handler returns. Later store failures go
 * to the progress label through tellFailure, and the page works on with what it has. TrackState's
 * rows mirror the pairs the list shows row by row: selectedPair maps a selected row back to its
 * pair, and refreshList rebuilds the rows only when that mirror no longer matches the store.
 */
#include "track/handlers.h"

#include <ctime>

#include "chart/handlers.h"
#include "export/handlers.h"
#include "net/stop_token.h"
#include "track/rivals.h"
#include "track/run_checks.h"
#include "track/track.h"
#include "track/track_rules.h"
#include "ui/list_menus.h"

namespace quillet {

namespace {

// Current wall-clock time as seconds since the epoch, the unit every store call and day boundary
// here uses.
std::int64_t now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

// The store, or a message saying why there is none.
HistoryStore* storeOrSay(Ui& ui, const TrackState& state) {
    // Prefers the open error over kNoHistory, so a store that failed to open says why; the generic
    // text is shown only when the open left no reason.
    if (state.store() == nullptr) {
        ui.ShowMessage(state.openError().empty() ? kNoHistory : state.openError(), 48,
                       kTrackCaption);
    }
    return state.store();
}

// A store failure is told in the progress label: the page works on with what it has.
bool tellFailure(Ui& ui, const std::string& error) {
    // Returns true on success, so callers write if (!tellFailure(...)) return; on success the
    // label is left as it was.
    if (!error.empty()) {
        ui.SetControlText(kTrackProgressLabel, kHistoryFailed + error);
    }
    return error.empty();
}

// Overload for any store result, judged by its error field alone; the value is not looked at.
template <class T>
bool tellFailure(Ui& ui, const Stored<T>& result) {
    return tellFailure(ui, result.error);
}

// Writes one row's eight cells in column order; the first cell is the 1-based row number, so row 0
// shows "1".
void setRow(Ui& ui, int row, const WatchFigures& f) {
    const WatchRowTexts texts = WatchRow(f);
    const std::string cells[] = {
        std::to_string(row + 1), texts.keyword, texts.itemId,   texts.kind,
        texts.latestRank,        texts.change,  texts.bestRank, texts.checkedAt,
    };
    for (int column = 0; column < static_cast<int>(std::size(cells)); ++column) {
        ui.ListSetCell(kTrackList, row, column, cells[column]);
    }
}

// The selected row's pair; nothing when no row is selected.
std::optional<RankPair> selectedPair(Ui& ui, const TrackState& state) {
    // A negative index or one past the mirrored rows gives nothing; rows() returns a copy taken
    // under the lock, so the returned pair stays valid.
    const int row = ui.ListSelectedRow(kTrackList);
    const std::vector<RankPair> rows = state.rows();
    if (row < 0 || row >= static_cast<int>(rows.size())) {
        return std::nullopt;
    }
    return rows[static_cast<std::size_t>(row)];
}

// The list's cells refreshed in place when it still shows the same pairs, else rebuilt. With
// `only`, in place means that pair's row alone: one check changes no other row.
void refreshList(Ui& ui, TrackState& state, HistoryStore& store, const RankPair* only = nullptr) {
    // Figures are asked for with the start of today's local day, so each row's change is measured
    // against the last complete check before today.
    const auto figures = store.figures(LocalDayStart(now()));
    if (!tellFailure(ui, figures)) {
        return;
    }
    std::vector<RankPair> pairs;
    for (const WatchFigures& f : figures.value) {
        pairs.push_back(f.pair);
    }
    // Any add, removal or reorder in the store forces a rebuild: mirrored rows {A,B} against store
    // pairs {A,B,C} clear the list and add three empty rows, and the loop below then fills all
    // three.
    const bool rebuilt = pairs != state.rows();
    if (rebuilt) {
        ui.ListClear(kTrackList);
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            ui.ListAddRow(kTrackList);
        }
        // The mirror is replaced only once the list has the same number of rows, so a row index
        // from selectedPair maps to the right pair.
        state.setRows(pairs);
    }
    for (std::size_t i = 0; i < figures.value.size(); ++i) {
        // A rebuild, or a call without `only`, rewrites every row; otherwise only the row whose
        // pair equals `only` is rewritten and the others keep their texts.
        if (rebuilt || only == nullptr || pairs[i] == *only) {
            setRow(ui, static_cast<int>(i), figures.value[i]);
        }
    }
}

void showLastRun(Ui& ui, HistoryStore& store) {
    const auto last = store.lastRun();
    if (tellFailure(ui, last)) {
        // On success the label shows the last run's text, or is cleared when no run has finished
        // yet; on failure tellFailure has already put the error there.
        ui.SetControlText(kTrackProgressLabel, last.value ? LastRunText(*last.value) : "");
    }
}

// A recorded check in the list: its row alone, or the store's failure in the label.
void showCheck(Ui& ui, TrackState& state, HistoryStore& store, const RecordedCheck& done) {
    // When the store failed to keep this check, the label names the failure and the list keeps its
    // earlier figures.
    if (tellFailure(ui, done.storeError)) {
        refreshList(ui, state, store, &done.check.pair);
    }
}

}  // namespace

void TrackState::openOnce() const {
    // call_once runs the opener a single time across threads, and a concurrent caller blocks until
    // it finishes. Clearing open releases the opener and whatever it captured. Without an opener,
    // the store and error given at construction stand.
    std::call_once(opened_, [this] {
        if (history_.open) {
            auto [store, error] = history_.open();
            history_.store = std::move(store);
            history_.error = std::move(error);
            history_.open = nullptr;
        }
    });
}

// May block on the first call while the opener runs; returns null when there is no store, with the
// reason in openError().
HistoryStore* TrackState::store() const {
    openOnce();
    return history_.store.get();
}

const std::string& TrackState::openError() const {
    openOnce();
    return history_.error;
}

// Copied under the mutex because both the window's handlers and the check worker's refreshList
// read and replace the rows.
std::vector<RankPair> TrackState::rows() const {
    std::lock_guard lock(mutex_);
    return rows_;
}

void TrackState::setRows(std::vector<RankPair> rows) {
    std::lock_guard lock(mutex_);
    rows_ = std::move(rows);
}

void TrackState::setAfterRun(Routine routine) {
    std::lock_guard lock(mutex_);
    afterRun_ = std::move(routine);
}

Routine TrackState::afterRun() const {
    std::lock_guard lock(mutex_);
    return afterRun_;
}

// Unlike storeOrSay, a missing store here raises no message box: only an open error is shown, and
// it goes to the label.
void ShowWatchList(Ui& ui, TrackState& state) {
    HistoryStore* store = state.store();
    if (store == nullptr) {
        if (!state.openError().empty()) {
            ui.SetControlText(kTrackProgressLabel, state.openError());
        }
        return;
    }
    refreshList(ui, state, *store);
    showLastRun(ui, *store);
}

void AddWatch(Ui& ui, TrackState& state) {
    HistoryStore* store = storeOrSay(ui, state);
    if (store == nullptr) {
        return;
    }
    // Combo index 1 selects the paid finder; any other index means organic.
    const int kind = ui.ComboSelectedIndex(kTrackKindBox);
    const WatchInput input =
        ReadWatchInput(ui.GetControlText(kTrackKeywordBox), ui.GetControlText(kTrackIdBox),
                       kind == 1 ? RankKind::Paid : RankKind::Organic);
    // When ReadWatchInput rejects the keyword or ID, it leaves pair empty and gives the reason in
    // problem.
    if (!input.pair) {
        ui.ShowMessage(input.problem, 48, kTrackCaption);
        return;
    }
    const auto added = store->addWatch(*input.pair);
    if (!tellFailure(ui, added)) {
        return;
    }
    // False means the pair was already watched: nothing changed, so the list needs no refresh.
    if (!added.value) {
        ui.ShowMessage(kAlreadyWatched, 64, kTrackCaption);
        return;
    }
    refreshList(ui, state, *store);
}

void ToggleChecks(Ui& ui, const std::shared_ptr<TrackState>& state) {
    // Only a start needs the store. While the button shows kCheckAllCaption, this press begins a
    // run, and a missing store stops it with a message; a stop request goes through even without a
    // store.
    if (ui.GetControlText(kCheckAllButton) == kCheckAllCaption &&
        storeOrSay(ui, *state) == nullptr) {
        return;
    }
    // Read before ToggleWorker changes the caption, so stopping tells whether this press ends a
    // running worker.
    const bool stopping = ui.GetControlText(kCheckAllButton) != kCheckAllCaption;
    ToggleWorker(ui, kCheckAllButton, kCheckAllCaption, kStopChecksCaption, state->checkWorker(),
                 [state](Ui& worker) { CheckAllEntries(worker, *state); });
    if (stopping && state->store() != nullptr) {
        // The stopped worker updates nothing more: the list and the label show what was
        // recorded until then.
        ShowWatchList(ui, *state);
    }
}

// Runs on the worker thread with the worker's Ui; the list and label updates below come from
// there.
void CheckAllEntries(Ui& ui, TrackState& state) {
    HistoryStore* store = state.store();
    if (store == nullptr) {
        return;
    }
    auto watches = store->watches();
    if (!tellFailure(ui, watches)) {
        // A failed read of the watches ends the worker before any check, so the button's start
        // caption is restored here.
        ui.SetControlText(kCheckAllButton, kCheckAllCaption);
        return;
    }
    const RunResult run = RunChecks(
        *store, std::move(watches.value),
        [&](const RunStep& step) {
            // Before each check, the label shows its number out of the count; after it, only that
            // pair's row is refreshed. Returning true always lets the run go on, and stopping
            // comes through StopRequestedOnThisThread instead.
            if (step.done == nullptr) {
                ui.SetControlText(kTrackProgressLabel,
                                  CheckProgressText(step.number, step.count, step.pair->keyword));
            } else {
                // A check the store failed to keep costs its record; the run goes on.
                showCheck(ui, state, *store, *step.done);
            }
            return true;
        },
        StopRequestedOnThisThread);
    tellFailure(ui, run.storeError);
    showLastRun(ui, *store);
    ui.SetControlText(kCheckAllButton, kCheckAllCaption);
    // The routine is copied under the lock and runs only after the caption is reset; an empty
    // routine is skipped.
    if (const Routine after = state.afterRun()) {
        after(ui);
    }
}

void CheckSelectedEntry(Ui& ui, TrackState& state) {
    const std::optional<RankPair> pair = selectedPair(ui, state);
    // With no selected row, storeOrSay is never called, so nothing is said; a selected row without
    // a store gets the message.
    HistoryStore* store = pair ? storeOrSay(ui, state) : nullptr;
    if (store == nullptr) {
        return;
    }
    // Shown as check 1 of 1 before CheckAndRecord, which blocks the caller for the whole walk;
    // afterwards the label goes to the last run's text.
    ui.SetControlText(kTrackProgressLabel, CheckProgressText(1, 1, pair->keyword));
    showCheck(ui, state, *store, CheckAndRecord(*store, *pair));
    showLastRun(ui, *store);
}

void RemoveSelectedEntry(Ui& ui, TrackState& state) {
    const std::optional<RankPair> pair = selectedPair(ui, state);
    HistoryStore* store = pair ? storeOrSay(ui, state) : nullptr;
    if (store == nullptr) {
        return;
    }
    // A false result (the pair was not watched) still refreshes the list; only a store error skips
    // the refresh.
    if (tellFailure(ui, store->removeWatch(*pair))) {
        refreshList(ui, state, *store);
    }
}

void ShowSelectedCurve(Ui& ui, TrackState& state) {
    if (const std::optional<RankPair> pair = selectedPair(ui, state)) {
        ShowPairCurve(ui, state, *pair);
    }
}

void ShowPairCurve(Ui& ui, TrackState& state, const RankPair& pair) {
    HistoryStore* store = storeOrSay(ui, state);
    if (store == nullptr) {
        return;
    }
    // One timestamp feeds both the query start and the week split, so the fetched checks and the
    // weeks built from them agree.
    const std::int64_t at = now();
    const auto checks = store->checks(pair, RankWeeksStart(at));
    if (!tellFailure(ui, checks)) {
        return;
    }
    ShowRankCurve(ui, RankWeeksOf(checks.value, at), RankChartTitle(pair));
}

void ShowRivals(Ui& ui, HistoryStore& store, const RankPair& pair, std::int64_t day) {
    // day may be any second of the wanted day: it is reduced to that local day's start, and the
    // query runs to that day's LocalDayEnd.
    const std::int64_t dayStart = LocalDayStart(day);
    const auto kept = store.keptOfDay(pair, dayStart, LocalDayEnd(dayStart));
    if (!kept.ok()) {
        ui.ShowMessage(kHistoryFailed + kept.error, 48, kRivalsCaption);
        return;
    }
    // The window is opened, titled and cleared before any empty-day message, so it shows this
    // pair's title with no rows rather than another pair's rivals.
    ui.OpenWindow(kRivalsWindow, "MainWindow");
    ui.SetControlText(kRivalsWindow, RivalsTitle(pair));
    ui.ListClear(kRivalsList);
    if (!kept.value) {
        // Today gets kNoCheckToday; any other day is named by the first ten characters of its
        // LocalMinuteText, followed by kNoCheckThatDay.
        if (dayStart == LocalDayStart(now())) {
            ui.ShowMessage(kNoCheckToday, 64, kRivalsCaption);
        } else {
            std::string text = LocalMinuteText(dayStart).substr(0, 10);
            text += kNoCheckThatDay;
            ui.ShowMessage(text, 64, kRivalsCaption);
        }
        return;
    }
    // The kept results come first in rank order, then the item's own row; each row's seven cells
    // fill columns 0 to 6.
    for (const RivalRowTexts& texts : RivalRows(*kept.value)) {
        const int row = ui.ListAddRow(kRivalsList);
        const std::vector<std::string> cells = texts.cells();
        for (int column = 0; column < static_cast<int>(cells.size()); ++column) {
            ui.ListSetCell(kRivalsList, row, column, cells[static_cast<std::size_t>(column)]);
        }
    }
}

void ShowSelectedRivals(Ui& ui, TrackState& state) {
    const std::optional<RankPair> pair = selectedPair(ui, state);
    HistoryStore* store = pair ? storeOrSay(ui, state) : nullptr;
    if (store != nullptr) {
        // Passing now() selects the current local day, so this shows today's rivals of the pair.
        ShowRivals(ui, *store, *pair, now());
    }
}

void RecordCheck(TrackState& state, const CheckRecord& check) {
    if (HistoryStore* store = state.store()) {
        // A finder press goes on whatever the history does: a failure only costs the record.
        store->record(check);
    }
}

// Thirteen columns, each with a width and a cell kind; each row's cells from HistoryRow line up
// with them by position, one row per check in the order given.
ExportTable HistoryTable(const std::vector<CheckRecord>& checks) {
    ExportTable table;
    table.sheet = "排名历史";
    const auto number = CellKind::Number;
    table.columns = {{"关键词", 150, CellKind::Text},
                     {"商品ID", 120, CellKind::Text},
                     {"类型", 90, CellKind::Text},
                     {"检查时间", 130, CellKind::Text},
                     {"结果", 80, CellKind::Text},
                     {"排名", 60, number},
                     {"页", 50, number},
                     {"位置", 50, number},
                     {"已读页数", 70, number},
                     {"失败页数", 70, number},
                     {"标题", 300, CellKind::Text},
                     {"价格", 70, number},
                     {"销量", 70, number}};
    table.rows.reserve(checks.size());
    for (const CheckRecord& check : checks) {
        table.rows.push_back(HistoryRow(check).cells(KindName));
    }
    return table;
}

void ExportHistory(Ui& ui, TrackState& state) {
    HistoryStore* store = storeOrSay(ui, state);
    if (store == nullptr) {
        return;
    }
    const std::optional<RankPair> pair = selectedPair(ui, state);
    // A sinceUtc of 0 asks for every check since the epoch. With no selection, the export covers
    // all pairs and is named 全部 instead of a keyword.
    const auto checks = pair ? store->checks(*pair, 0) : store->allChecks(0);
    // A failed read is shown as a message box, and no save dialog opens.
    if (!checks.ok()) {
        ui.ShowMessage(kExportFailed + checks.error, 48, kTrackCaption);
        return;
    }
    RunExport(ui, {HistoryTable(checks.value), "排名历史", pair ? pair->keyword : "全部"});
}

std::shared_ptr<TrackState> BindTrackHandlers(EventTable& events, HistoryAccess history) {
    // Each lambda holds its own copy of the shared pointer, so the state lives as long as the
    // bindings. ToggleChecks takes the pointer itself, so the worker lambda it builds can keep the
    // state alive.
    auto state = std::make_shared<TrackState>(std::move(history));
    events.bind(kAddWatchButton, Event::Clicked, [state](Ui& ui) { AddWatch(ui, *state); });
    events.bind(kCheckAllButton, Event::Clicked, [state](Ui& ui) { ToggleChecks(ui, state); });
    events.bind(kTrackList, Event::RightClicked, PopUpMenuRoutine(kTrackMenu));
    events.bind(kShowCurveItem, Event::Chosen, [state](Ui& ui) { ShowSelectedCurve(ui, *state); });
    events.bind(kCheckOneItem, Event::Chosen, [state](Ui& ui) { CheckSelectedEntry(ui, *state); });
    events.bind(kRemoveWatchItem, Event::Chosen,
                [state](Ui& ui) { RemoveSelectedEntry(ui, *state); });
    events.bind(kExportHistoryItem, Event::Chosen, [state](Ui& ui) { ExportHistory(ui, *state); });
    events.bind(kShowRivalsItem, Event::Chosen,
                [state](Ui& ui) { ShowSelectedRivals(ui, *state); });
    EnableOnRows(events, kTrackList, kExportHistoryItem);
    return state;
}

}  // namespace quillet
