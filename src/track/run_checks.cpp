/*
 * Checks watched pairs and stores each result. RunChecks drives a whole run through CheckAndRecord
 * and reports every step to a progress callback. A run's summary is written only when every pair
 * gets through; a stop request or a false from progress leaves the run unrecorded.
 */
#include "track/run_checks.h"

#include <algorithm>
#include <ctime>
#include <random>

#include "net/stop_token.h"
#include "track/rank_check.h"

namespace quillet {

namespace {

std::int64_t now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

}  // namespace

RecordedCheck CheckAndRecord(HistoryStore& store, const RankPair& pair, int pagesInFlight) {
    RecordedCheck done;
    done.check = CheckRank(pair, now(), pagesInFlight);
    // The check is returned even when recording it fails, so the caller gets both the result and
    // the store's error.
    done.storeError = store.record(done.check).error;
    return done;
}

RunResult RunChecks(HistoryStore& store, std::vector<RankPair> pairs, const RunProgress& progress,
                    const std::function<bool()>& stopRequested) {
    // A random order, so that no entry is always the one checked last, when the marketplace
    // has grown tired of the run.
    std::shuffle(pairs.begin(), pairs.end(), std::mt19937(std::random_device{}()));
    RunResult result;
    RunStep step;
    step.count = static_cast<int>(pairs.size());
    for (const RankPair& pair : pairs) {
        if (stopRequested && stopRequested()) {
            throw StopRequested{};
        }
        ++step.number;
        step.pair = &pair;
        step.done = nullptr;
        // progress is called twice per pair, first with done null and then with the recorded
        // check; a false at either point returns at once with ended set.
        if (progress && !progress(step)) {
            result.ended = true;
            return result;
        }
        const RecordedCheck done = CheckAndRecord(store, pair);
        ++result.summary.checked;
        if (done.check.outcome == CheckOutcome::Incomplete ||
            done.check.outcome == CheckOutcome::Failed) {
            ++result.summary.unsuccessful;
        }
        // done lives only for this iteration, so progress must not keep the pointer beyond the
        // call.
        step.done = &done;
        if (progress && !progress(step)) {
            result.ended = true;
            return result;
        }
    }
    result.summary.finishedAt = now();
    result.storeError = store.recordRun(result.summary).error;
    return result;
}

}  // namespace quillet
