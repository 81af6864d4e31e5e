#pragma once
// Checking watched pairs and recording them: the run behind the window's 立即检查 and
// `quillet track run`, and the single check of the list's menu. The front ends only show what
// it reports.

#include <functional>
#include <string>
#include <vector>

#include "track/history.h"
#include "track/track.h"

namespace quillet {

// A check of one pair and what became of its record.
struct RecordedCheck {
    CheckRecord check;
    std::string storeError;  // why the store could not record it; empty when it did
};

// Checks one pair now and records the check.
RecordedCheck CheckAndRecord(HistoryStore& store, const RankPair& pair,
                             int pagesInFlight = kCheckPagesInFlight);

// Where a run stands: the pair numbered `number` of `count` is about to be checked (done is
// null), or its check has been made and recorded (or failed to be, see its storeError).
struct RunStep {
    int number = 0;
    int count = 0;
    const RankPair* pair = nullptr;
    const RecordedCheck* done = nullptr;
};
// Returns whether the run goes on: false ends it at once, with no summary recorded.
using RunProgress = std::function<bool(const RunStep&)>;

struct RunResult {
    RunSummary summary;      // finishedAt stays 0 when the run did not finish
    bool ended = false;      // progress ended the run before its summary was recorded
    std::string storeError;  // why the store could not record the summary
};

// Checks every pair once, one at a time in a random order, recording each check as it is made
// and the run's summary at the end. stopRequested, when given, is asked before each pair; once
// it answers yes the run unwinds with StopRequested, as a stopped check does, and no summary is
// recorded: a stopped run is no run.
RunResult RunChecks(HistoryStore& store, std::vector<RankPair> pairs, const RunProgress& progress,
                    const std::function<bool()>& stopRequested = {});

}  // namespace quillet
