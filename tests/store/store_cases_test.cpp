// The store's behaviour, the same on both engines: SQLite in a temporary folder, and a
// throwaway PostgreSQL server (the PostgreSQL instances run under pg_virtualenv).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "store/open_history.h"
#include "store_backends.h"

namespace quillet {
namespace {

CheckRecord Check(const RankPair& pair, std::int64_t at, CheckOutcome outcome, int rank = 0) {
    CheckRecord check;
    check.pair = pair;
    check.checkedAt = at;
    check.outcome = outcome;
    check.pagesRead = 3;
    if (outcome == CheckOutcome::Found) {
        check.page = (rank - 1) / 40 + 1;
        check.position = (rank - 1) % 40 + 1;
        check.rank = rank;
        check.title = "标题 " + std::to_string(at);
        check.price = "19.90";
        check.sales = "1000+人付款";
    }
    return check;
}

class StoreCases : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        backend = MakeBackend(GetParam());
        location = backend->freshLocation();
        ASSERT_FALSE(location.empty());
        store = open();
        ASSERT_TRUE(store);
    }

    std::unique_ptr<HistoryStore> open() {
        OpenedHistory opened = OpenHistoryStore(location);
        EXPECT_EQ(opened.error, "");
        return std::move(opened.store);
    }

    std::unique_ptr<Backend> backend;
    std::string location;
    std::unique_ptr<HistoryStore> store;
};

const RankPair kDress{"连衣裙 夏季", "600001", RankKind::Organic};
const RankPair kDressPaid{"连衣裙 夏季", "600001", RankKind::Paid};
const RankPair kShoes{"shoes", "700002", RankKind::Organic};

TEST_P(StoreCases, WatchesKeepTheirOrderAndRefuseDuplicates) {
    struct Step {
        enum { Add, Remove } action;
        RankPair pair;
        bool changed;
    };
    const Step steps[] = {
        {Step::Add, kDress, true},     {Step::Add, kDress, false},
        {Step::Add, kDressPaid, true},  // the kind tells pairs apart
        {Step::Add, kShoes, true},     {Step::Remove, kDress, true},
        {Step::Remove, kDress, false}, {Step::Remove, {"无", "1", RankKind::Organic}, false},
        {Step::Add, kDress, true},  // back at the end
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.pair.keyword + (step.action == Step::Add ? " add" : " remove"));
        Stored<bool> result =
            step.action == Step::Add ? store->addWatch(step.pair) : store->removeWatch(step.pair);
        ASSERT_TRUE(result.ok()) << result.error;
        EXPECT_EQ(result.value, step.changed);
    }
    Stored<std::vector<RankPair>> watches = store->watches();
    ASSERT_TRUE(watches.ok()) << watches.error;
    EXPECT_EQ(watches.value, (std::vector<RankPair>{kDressPaid, kShoes, kDress}));
}

TEST_P(StoreCases, EveryFieldOfACheckReadsBackExactly) {
    CheckRecord found = Check(kDress, 1'700'000'000, CheckOutcome::Found, 57);
    found.title = "【新款】法式 碎花连衣裙 \"quoted\" 'single' \\ 100% 😀";
    found.price = "¥128.00";
    found.sales = "2.3万+人付款";
    CheckRecord empty = Check({"袜子", "0", RankKind::Paid}, 0, CheckOutcome::Found, 1);
    empty.title = empty.price = empty.sales = "";
    // Past 2038: the seconds need more than 32 bits.
    CheckRecord late = Check(kShoes, 4'102'444'800, CheckOutcome::Incomplete);
    late.pagesRead = 2;
    late.pagesFailed = 1;
    CheckRecord notFound = Check(kShoes, 4'102'444'801, CheckOutcome::NotFound);
    CheckRecord failed = Check(kShoes, 4'102'444'802, CheckOutcome::Failed);
    failed.pagesRead = 0;
    failed.pagesFailed = 5;
    const std::vector<CheckRecord> all = {empty, found, late, notFound, failed};
    for (const CheckRecord& check : all) {
        Stored<bool> recorded = store->record(check);
        ASSERT_TRUE(recorded.ok()) << recorded.error;
        EXPECT_TRUE(recorded.value);
    }

    ExpectChecks(store->checks(kDress, 0).value, {found});
    ExpectChecks(store->checks(empty.pair, 0).value, {empty});
    ExpectChecks(store->checks(kShoes, 0).value, {late, notFound, failed});
    // The same reading once the data has been written and read by another connection.
    store.reset();
    store = open();
    ASSERT_TRUE(store);
    Stored<std::vector<CheckRecord>> reread = store->allChecks(0);
    ASSERT_TRUE(reread.ok()) << reread.error;
    ExpectChecks(reread.value, all);
}

TEST_P(StoreCases, ChecksSinceAGivenSecondComeOldestFirst) {
    const std::vector<CheckRecord> recorded = {
        Check(kDress, 300, CheckOutcome::Found, 5),
        Check(kShoes, 100, CheckOutcome::NotFound),
        Check(kDress, 100, CheckOutcome::Failed),
        Check(kDress, 200, CheckOutcome::Found, 9),
        Check(kShoes, 200, CheckOutcome::Found, 1),
        Check(kDress, 200, CheckOutcome::Incomplete),
        Check(kDressPaid, 250, CheckOutcome::Found, 2),
    };
    for (const CheckRecord& check : recorded) {
        ASSERT_TRUE(store->record(check).ok());
    }
    const auto& r = recorded;
    struct Case {
        const char* name;
        std::optional<RankPair> pair;  // none: every pair
        std::int64_t since;
        std::vector<CheckRecord> want;
    };
    const Case cases[] = {
        // Same second: in the order they were recorded.
        {"one pair from its first second", kDress, 100, {r[2], r[3], r[5], r[0]}},
        {"one pair, the boundary included", kDress, 200, {r[3], r[5], r[0]}},
        {"one pair, after its last check", kDress, 301, {}},
        {"the other kind is another pair", kDressPaid, 0, {r[6]}},
        {"a pair never checked", RankPair{"无", "9", RankKind::Organic}, 0, {}},
        {"every pair", std::nullopt, 200, {r[3], r[4], r[5], r[6], r[0]}},
        {"every pair, nothing that late", std::nullopt, 1000, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stored<std::vector<CheckRecord>> got =
            c.pair ? store->checks(*c.pair, c.since) : store->allChecks(c.since);
        ASSERT_TRUE(got.ok()) << got.error;
        ExpectChecks(got.value, c.want);
    }
}

TEST_P(StoreCases, FiguresGiveLatestBestAndThePreviousDaysCompleteCheck) {
    const std::int64_t dayStart = 1000;
    const RankPair onlyFailed{"坏", "3", RankKind::Organic};
    const RankPair never{"从未", "4", RankKind::Paid};
    const RankPair unwatched{"不看", "5", RankKind::Organic};
    const std::vector<CheckRecord> recorded = {
        // Checked before it was watched: still counts.
        Check(kDress, 900, CheckOutcome::Found, 7),
        Check(kDress, 950, CheckOutcome::Incomplete),
        Check(kDress, 999, CheckOutcome::NotFound),   // the last complete check before the day
        Check(kDress, 1000, CheckOutcome::Found, 3),  // the day's first second is today
        Check(kDress, 1100, CheckOutcome::Failed),
        Check(kShoes, 500, CheckOutcome::Found, 12),
        Check(kShoes, 990, CheckOutcome::Failed),
        Check(kShoes, 1200, CheckOutcome::Found, 15),
        Check(kShoes, 1200, CheckOutcome::Found, 40),  // same second: recorded later is newer
        Check(onlyFailed, 10, CheckOutcome::Failed),
        Check(onlyFailed, 20, CheckOutcome::Incomplete),
        Check(unwatched, 999, CheckOutcome::Found, 1),
    };
    for (const CheckRecord& check : recorded) {
        ASSERT_TRUE(store->record(check).ok());
    }
    for (const RankPair& pair : {kShoes, kDress, onlyFailed, never}) {
        ASSERT_TRUE(store->addWatch(pair).value);
    }

    struct Want {
        RankPair pair;
        std::optional<CheckRecord> latest;
        std::optional<int> best;
        std::optional<CheckRecord> previousDay;
    };
    const auto& r = recorded;
    const Want wants[] = {
        {kShoes, r[8], 12, r[5]},
        {kDress, r[4], 3, r[2]},
        {onlyFailed, r[10], std::nullopt, std::nullopt},
        {never, std::nullopt, std::nullopt, std::nullopt},
    };
    Stored<std::vector<WatchFigures>> figures = store->figures(dayStart);
    ASSERT_TRUE(figures.ok()) << figures.error;
    ASSERT_EQ(figures.value.size(), std::size(wants));
    for (size_t i = 0; i < std::size(wants); ++i) {
        const WatchFigures& got = figures.value[i];
        const Want& want = wants[i];
        SCOPED_TRACE(want.pair.keyword);
        EXPECT_EQ(got.pair, want.pair);
        EXPECT_EQ(got.bestRank, want.best);
        ASSERT_EQ(got.latest.has_value(), want.latest.has_value());
        if (want.latest) {
            ExpectChecks({*got.latest}, {*want.latest});
        }
        ASSERT_EQ(got.previousDay.has_value(), want.previousDay.has_value());
        if (want.previousDay) {
            ExpectChecks({*got.previousDay}, {*want.previousDay});
        }
    }
    // A later day start moves the previous day's check forward.
    figures = store->figures(1201);
    ASSERT_TRUE(figures.ok());
    ExpectChecks({*figures.value[0].previousDay}, {r[8]});
    ExpectChecks({*figures.value[1].previousDay}, {r[3]});
}

TEST_P(StoreCases, LastRunIsTheOneThatFinishedLast) {
    Stored<std::optional<RunSummary>> last = store->lastRun();
    ASSERT_TRUE(last.ok()) << last.error;
    EXPECT_FALSE(last.value.has_value());
    for (RunSummary run : {RunSummary{100, 5, 1}, RunSummary{300, 6, 0}, RunSummary{200, 7, 2}}) {
        ASSERT_TRUE(store->recordRun(run).ok());
    }
    last = store->lastRun();
    ASSERT_TRUE(last.ok() && last.value);
    EXPECT_EQ(last.value->finishedAt, 300);
    EXPECT_EQ(last.value->checked, 6);
    EXPECT_EQ(last.value->unsuccessful, 0);
}

TEST_P(StoreCases, ReopeningKeepsEverything) {
    ASSERT_TRUE(store->addWatch(kShoes).value);
    ASSERT_TRUE(store->addWatch(kDress).value);
    ASSERT_TRUE(store->record(Check(kDress, 50, CheckOutcome::Found, 8)).ok());
    ASSERT_TRUE(store->recordRun({60, 2, 1}).ok());
    store.reset();

    store = open();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->watches().value, (std::vector<RankPair>{kShoes, kDress}));
    ExpectChecks(store->checks(kDress, 0).value, {Check(kDress, 50, CheckOutcome::Found, 8)});
    EXPECT_EQ(store->figures(0).value.at(1).bestRank, 8);
    ASSERT_TRUE(store->lastRun().value);
    EXPECT_EQ(store->lastRun().value->finishedAt, 60);
    // Opening an up-to-date history again changes nothing in its schema.
    EXPECT_FALSE(store->addWatch(kShoes).value);
}

// Two threads on one store and two stores on one location (as the window and a timer's run
// in another process) write at once; every check lands and the best rank stays the lowest.
TEST_P(StoreCases, ConcurrentWritersAllLand) {
    std::unique_ptr<HistoryStore> second = open();
    ASSERT_TRUE(second);
    const RankPair shared{"共享", "1", RankKind::Organic};
    constexpr int kChecksEach = 60;
    std::vector<Stored<bool>> addedShared(4);
    std::vector<std::string> errors(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        HistoryStore* target = t < 2 ? store.get() : second.get();
        threads.emplace_back([&, t, target] {
            const RankPair own{"线程", std::to_string(t), RankKind::Organic};
            addedShared[t] = target->addWatch(shared);
            for (int i = 0; i < kChecksEach; ++i) {
                const int rank = 10 + ((t * 7 + i * 13) % 50);
                for (const RankPair& pair : {own, shared}) {
                    Stored<bool> recorded =
                        target->record(Check(pair, 1000 + i, CheckOutcome::Found, rank));
                    if (!recorded.ok()) {
                        errors[t] = recorded.error;
                        return;
                    }
                }
                if (i % 20 == 0) {
                    if (Stored<std::vector<WatchFigures>> f = target->figures(0); !f.ok()) {
                        errors[t] = f.error;
                        return;
                    }
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(errors[t], "") << "thread " << t;
        EXPECT_TRUE(addedShared[t].ok()) << addedShared[t].error;
    }
    EXPECT_EQ(std::count_if(addedShared.begin(), addedShared.end(),
                            [](const Stored<bool>& added) { return added.value; }),
              1);
    EXPECT_EQ(second->allChecks(0).value.size(), 4u * 2 * kChecksEach);
    EXPECT_EQ(store->checks(shared, 0).value.size(), 4u * kChecksEach);
    int lowest = 1000;
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < kChecksEach; ++i) {
            lowest = std::min(lowest, 10 + ((t * 7 + i * 13) % 50));
        }
    }
    Stored<std::vector<WatchFigures>> figures = store->figures(0);
    ASSERT_EQ(figures.value.size(), 1u);
    EXPECT_EQ(figures.value[0].bestRank, lowest);
}

// A history written by a newer program is refused, and stays as it was.
TEST_P(StoreCases, ANewerSchemaIsRefused) {
    ASSERT_TRUE(store->addWatch(kDress).value);
    store.reset();
    backend->setSchemaVersion(location, 2);

    OpenedHistory refused = OpenHistoryStore(location);
    EXPECT_FALSE(refused.store);
    EXPECT_NE(refused.error.find("schema version 2, newer than this program's 1"),
              std::string::npos)
        << refused.error;
    EXPECT_EQ(backend->schemaVersion(location), 2);

    backend->setSchemaVersion(location, 1);
    store = open();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->watches().value, std::vector<RankPair>{kDress});
}

// The server refuses the password: the reason is shown, the password is not.
TEST(PostgreSQLServer, AWrongPasswordIsReportedWithoutIt) {
    const char* port = std::getenv("PGPORT");
    const char* user = std::getenv("PGUSER");
    ASSERT_TRUE(port && user) << "the PostgreSQL cases run under pg_virtualenv";
    const std::string address = std::string("postgresql://") + user +
                                ":Wrong-Secr3t@127.0.0.1:" + port + "/" + std::getenv("PGDATABASE");
    OpenedHistory opened = OpenHistoryStore(address);
    EXPECT_FALSE(opened.store);
    EXPECT_NE(opened.error.find("password authentication failed"), std::string::npos)
        << opened.error;
    EXPECT_EQ(opened.error.find("Wrong-Secr3t"), std::string::npos) << opened.error;
}

INSTANTIATE_TEST_SUITE_P(Sqlite, StoreCases, ::testing::Values(Engine::Sqlite));
INSTANTIATE_TEST_SUITE_P(PostgreSQL, StoreCases, ::testing::Values(Engine::Postgresql));

}  // namespace
}  // namespace quillet
