// The run over every watched pair against the fake marketplace on loopback and a real SQLite
// history in a temporary folder, behind a store whose writes a case can make fail.
#include "track/run_checks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "marketplace.h"
#include "net/stop_token.h"
#include "search_items.h"
#include "store/open_history.h"
#include "wall_pages.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

// The real store, with a failure on demand for the record of one pair or for the run's summary.
class FailingStore : public HistoryStore {
public:
    // Wraps the real store and forwards each call it overrides, except the two writes a case can
    // make fail.
    explicit FailingStore(std::unique_ptr<HistoryStore> real) : real_(std::move(real)) {}

    // When set, the record of this pair fails with kReason before it reaches the real store, so
    // nothing of it is kept.
    std::optional<RankPair> failRecordOf;
    bool failRun = false;
    static constexpr const char* kReason = "disk I/O error";

    Stored<bool> addWatch(const RankPair& pair) override { return real_->addWatch(pair); }
    Stored<bool> removeWatch(const RankPair& pair) override { return real_->removeWatch(pair); }
    Stored<std::vector<RankPair>> watches() override { return real_->watches(); }
    Stored<bool> record(const CheckRecord& check) override {
        if (failRecordOf && check.pair == *failRecordOf) {
            return {false, kReason};
        }
        return real_->record(check);
    }
    Stored<std::vector<CheckRecord>> checks(const RankPair& pair, std::int64_t since) override {
        return real_->checks(pair, since);
    }
    Stored<std::vector<CheckRecord>> allChecks(std::int64_t since) override {
        return real_->allChecks(since);
    }
    Stored<std::vector<WatchFigures>> figures(std::int64_t dayStart) override {
        return real_->figures(dayStart);
    }
    Stored<std::optional<DayKept>> keptOfDay(const RankPair& pair, std::int64_t dayStart,
                                             std::int64_t dayEnd) override {
        return real_->keptOfDay(pair, dayStart, dayEnd);
    }
    // Fails before the real write when failRun is set, so lastRun stays empty.
    Stored<bool> recordRun(const RunSummary& run) override {
        if (failRun) {
            return {false, kReason};
        }
        return real_->recordRun(run);
    }
    Stored<std::optional<RunSummary>> lastRun() override { return real_->lastRun(); }

private:
    std::unique_ptr<HistoryStore> real_;
};

// What the progress heard, one entry per call.
struct Heard {
    // The 1-based place of the pair in the run; count is the number of pairs.
    int number;
    int count;
    RankPair pair;
    bool done;
    std::string storeError;
    bool recordedBefore;  // the store held the check when it was reported
};

class RunChecksTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is named after the process and the test and is emptied first, so concurrent
        // runs and leftovers from an earlier run never share a history file.
        folder = fs::temp_directory_path() /
                 ("quillet-run-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        OpenedHistory opened = OpenHistoryStore((folder / "history.sqlite3").string());
        ASSERT_TRUE(opened.store) << opened.error;
        store = std::make_unique<FailingStore>(std::move(opened.store));
        // Each pair needs one page: two found on page 1, one behind a login wall (failed).
        fake::SearchPage first;
        // Items 1, 2 and 3 fill the only page of 快, so pairs 快/1 and 快/3 are found on page 1; 墙's
        // only page is a login wall, so 墙/1 is unsuccessful.
        first.items = {test::SearchItemFor("1"), test::SearchItemFor("2"),
                       test::SearchItemFor("3")};
        market->setSearchPages("快", {first});
        fake::SearchPage wall;
        wall.rawBody = test::loginPageHtml();
        market->setSearchPages("墙", {wall});
    }
    void TearDown() override {
        // The store is closed before its folder is removed.
        store.reset();
        fs::remove_all(folder);
    }

    // Runs the pairs, hearing every step; goOn decides the progress's answer.
    RunResult run(const std::function<bool(const Heard&)>& goOn = {},
                  const std::function<bool()>& stop = {}) {
        // Each pair is reported twice: once with no done part before its check, then with the
        // check once it has been recorded. The store is queried at that second report to see
        // whether the record is already there.
        return RunChecks(
            *store, pairs,
            [&](const RunStep& step) {
                Heard h{step.number, step.count, *step.pair, step.done != nullptr, {}, false};
                if (step.done != nullptr) {
                    h.storeError = step.done->storeError;
                    h.recordedBefore = store->checks(*step.pair, 0).value.size() == 1;
                    EXPECT_EQ(step.done->check.pair, *step.pair);
                }
                heard.push_back(h);
                // Without goOn every report answers true, so the run goes on.
                return goOn ? goOn(h) : true;
            },
            stop);
    }

    test::Marketplace market;
    fs::path folder;
    std::unique_ptr<FailingStore> store;
    const std::vector<RankPair> pairs{{"快", "1"}, {"快", "3"}, {"墙", "1"}};
    std::vector<Heard> heard;
};

// Six reports come in, two per pair in before/done order, numbered 1, 1, 2, 2, 3, 3. The pairs may
// come in any order but each exactly once, and the stored summary must match the returned one.
TEST_F(RunChecksTest, EachPairIsHeardBeforeAndOnceRecordedAndTheRunIsSummed) {
    const RunResult result = run();
    ASSERT_EQ(heard.size(), 6u);
    std::vector<RankPair> seen;
    for (std::size_t i = 0; i < heard.size(); ++i) {
        const Heard& h = heard[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(h.number, static_cast<int>(i / 2 + 1));
        EXPECT_EQ(h.count, 3);
        EXPECT_EQ(h.done, i % 2 == 1);
        if (h.done) {
            EXPECT_EQ(h.pair, heard[i - 1].pair);
            EXPECT_TRUE(h.recordedBefore);
            EXPECT_EQ(h.storeError, "");
            seen.push_back(h.pair);
        }
    }
    EXPECT_TRUE(std::is_permutation(seen.begin(), seen.end(), pairs.begin(), pairs.end()));

    EXPECT_FALSE(result.ended);
    EXPECT_EQ(result.storeError, "");
    EXPECT_EQ(result.summary.checked, 3);
    EXPECT_EQ(result.summary.unsuccessful, 1);  // the wall
    EXPECT_GT(result.summary.finishedAt, 0);
    const auto last = store->lastRun().value;
    ASSERT_TRUE(last);
    EXPECT_EQ(last->checked, 3);
    EXPECT_EQ(last->unsuccessful, 1);
    EXPECT_EQ(last->finishedAt, result.summary.finishedAt);
}

// A failed record is reported on its pair's step, not in the result's storeError; only a failed
// summary reaches that field. A progress answering false ends the run, and then no summary is
// kept.
TEST_F(RunChecksTest, AStoreFailureIsReportedAndTheProgressDecidesWhetherTheRunGoesOn) {
    struct Case {
        std::string name;
        bool failRecord;
        bool failRun;
        bool goOnAfterFailure;
        bool ended;
        std::string storeError;
        bool summaryKept;
    };
    const Case cases[] = {
        {"a check not kept, the run goes on", true, false, true, false, "", true},
        {"a check not kept ends the run", true, false, false, true, "", false},
        {"the summary not kept", false, true, true, false, FailingStore::kReason, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases share one fixture, so each starts on a fresh folder, store and set of fake pages.
        TearDown();
        SetUp();
        heard.clear();
        if (c.failRecord) {
            store->failRecordOf = pairs[1];
        }
        store->failRun = c.failRun;
        // The progress answers false only on a report that carries a store error, and only in the
        // case that ends there.
        const RunResult result =
            run([&](const Heard& h) { return h.storeError.empty() || c.goOnAfterFailure; });
        EXPECT_EQ(result.ended, c.ended);
        EXPECT_EQ(result.storeError, c.storeError);
        EXPECT_EQ(store->lastRun().value.has_value(), c.summaryKept);
        int failures = 0;
        int checked = 0;
        for (const Heard& h : heard) {
            if (!h.done) {
                continue;
            }
            ++checked;
            // pairs[1], 快/3, is the pair whose record fails.
            const bool failing = c.failRecord && h.pair == pairs[1];
            EXPECT_EQ(h.storeError, failing ? FailingStore::kReason : "");
            EXPECT_EQ(h.recordedBefore, !failing);
            failures += failing ? 1 : 0;
        }
        EXPECT_EQ(failures, c.failRecord ? 1 : 0);
        // Ended at the failing pair: the pairs after it are never checked.
        if (c.ended) {
            // The failing pair's done report is the last one; the next pair's before report never
            // comes.
            EXPECT_TRUE(heard.back().done);
            EXPECT_EQ(heard.back().pair, pairs[1]);
        } else {
            EXPECT_EQ(checked, 3);
        }
        // checked counts the done reports, including the failing one when the run ends there.
        EXPECT_EQ(result.summary.checked, checked);
    }
}

// A stopped run is no run: the checks made so far stay, the summary is not recorded.
TEST_F(RunChecksTest, AStopUnwindsBetweenPairsWithoutASummary) {
    // The stop turns true after the first report, yet the first pair is still checked and
    // recorded. The stop is seen before the second pair and throws StopRequested, leaving one
    // stored check and no run.
    EXPECT_THROW(run({}, [&] { return !heard.empty(); }), StopRequested);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_TRUE(heard[1].done);
    EXPECT_EQ(store->allChecks(0).value.size(), 1u);
    EXPECT_FALSE(store->lastRun().value.has_value());
}

}  // namespace
}  // namespace quillet
