// The store's behaviour, the same on both engines: SQLite in a temporary folder, and a
// throwaway PostgreSQL server (the PostgreSQL instances run under pg_virtualenv).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "store/open_history.h"
#include "store/schema.h"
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
    const int newer = kSchemaVersion + 1;
    backend->setSchemaVersion(location, newer);

    OpenedHistory refused = OpenHistoryStore(location);
    EXPECT_FALSE(refused.store);
    EXPECT_NE(refused.error.find("schema version " + std::to_string(newer) +
                                 ", newer than this program's " + std::to_string(kSchemaVersion)),
              std::string::npos)
        << refused.error;
    EXPECT_EQ(backend->schemaVersion(location), newer);

    backend->setSchemaVersion(location, kSchemaVersion);
    store = open();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->watches().value, std::vector<RankPair>{kDress});
}

// A day's newest check comes with its kept results and with the last complete check before it,
// whatever day that was.
TEST_P(StoreCases, KeptResultsOfADaysNewestCheckAndTheCompleteOneBefore) {
    const std::int64_t day = 1'700'000'000;  // the day's first second, for this case
    const std::int64_t next = day + 86'400;
    CheckRecord before = Check(kDress, day - 10, CheckOutcome::Found, 12);
    before.kept = {{1, "1", "一", "店一", "9.90", "5"}, {11, "11", "十一", "店", "", ""}};
    CheckRecord incomplete = Check(kDress, day + 5, CheckOutcome::Incomplete);
    incomplete.kept = {{1, "9", "九", "店九", "1.00", "2"}};
    CheckRecord newest = Check(kDress, day + 100, CheckOutcome::Found, 3);
    newest.shop = "我的店";
    newest.kept = {{1, "11", "十一 \"引号\" 😀", "店,逗号", "¥8.00", "3万+"},
                   {2, "1", "一", "店一", "9.90", "5"}};
    // Another pair, and a check of the next day, stay out.
    CheckRecord other = Check(kShoes, day + 200, CheckOutcome::Found, 1);
    other.kept = {{2, "3", "三", "店三", "3.00", "3"}};
    CheckRecord tomorrow = Check(kDress, next, CheckOutcome::NotFound);
    for (const CheckRecord& check : {before, incomplete, newest, other, tomorrow}) {
        ASSERT_TRUE(store->record(check).ok());
    }

    Stored<std::optional<DayKept>> got = store->keptOfDay(kDress, day, next);
    ASSERT_TRUE(got.ok()) << got.error;
    ASSERT_TRUE(got.value);
    ExpectChecks({got.value->newest}, {newest});
    EXPECT_EQ(got.value->newest.shop, "我的店");
    EXPECT_EQ(got.value->newest.kept, newest.kept);
    ASSERT_TRUE(got.value->previous);
    ExpectChecks({*got.value->previous}, {before});
    EXPECT_EQ(got.value->previous->kept, before.kept);

    // The next day's check has the newest as its previous complete one.
    got = store->keptOfDay(kDress, next, next + 86'400);
    ASSERT_TRUE(got.value);
    EXPECT_TRUE(got.value->newest.kept.empty());
    ASSERT_TRUE(got.value->previous);
    EXPECT_EQ(got.value->previous->kept, newest.kept);

    // The oldest check has no complete one before it; a day without checks gives nothing.
    got = store->keptOfDay(kDress, day - 86'400, day);
    ASSERT_TRUE(got.ok()) << got.error;
    ASSERT_TRUE(got.value);
    EXPECT_FALSE(got.value->previous);
    got = store->keptOfDay(kDress, day - 2 * 86'400, day - 86'400);
    ASSERT_TRUE(got.ok()) << got.error;
    EXPECT_FALSE(got.value);
}

// A history made by the migrations before the current one, with checks in it, is upgraded in
// place when the current program opens it: the checks stay and kept results can be recorded.
TEST_P(StoreCases, AnOlderHistoryIsUpgradedWithItsChecks) {
    const std::string older = backend->freshLocation();
    ASSERT_FALSE(older.empty());
    const int previousVersion = kSchemaVersion - 1;
    {
        RawSql raw(older);
        ASSERT_TRUE(raw.ok()) << raw.error();
        const HistoryEngine engine =
            GetParam() == Engine::Sqlite ? HistoryEngine::Sqlite : HistoryEngine::Postgresql;
        if (engine == HistoryEngine::Postgresql) {
            raw.exec("CREATE TABLE schema_version (version INTEGER NOT NULL)");
            raw.exec("INSERT INTO schema_version (version) VALUES (0)");
        }
        for (const Migration& migration : Migrations()) {
            if (migration.version <= previousVersion) {
                for (std::string_view statement : migration.statements(engine)) {
                    raw.exec(std::string(statement));
                }
            }
        }
        // What the program of that version wrote for a check.
        raw.exec(
            "INSERT INTO pairs (keyword, item_id, kind) VALUES ('连衣裙 夏季', '600001', "
            "'organic')");
        raw.exec(
            "INSERT INTO checks (pair_id, checked_at, outcome, page, position, rank, "
            "pages_read, pages_failed, title, price, sales) VALUES ((SELECT id FROM pairs), "
            "100, 'found', 1, 7, 7, 1, 0, '标题', '19.90', '1000+人付款')");
        raw.exec(
            "INSERT INTO checks (pair_id, checked_at, outcome, page, position, rank, "
            "pages_read, pages_failed, title, price, sales) VALUES ((SELECT id FROM pairs), "
            "200, 'incomplete', 0, 0, 0, 2, 1, '', '', '')");
    }
    backend->setSchemaVersion(older, previousVersion);

    location = older;
    store = open();
    ASSERT_TRUE(store);
    EXPECT_EQ(backend->schemaVersion(older), kSchemaVersion);
    CheckRecord found = Check(kDress, 100, CheckOutcome::Found, 7);
    found.pagesRead = 1;
    found.title = "标题";
    found.price = "19.90";
    found.sales = "1000+人付款";
    CheckRecord incomplete = Check(kDress, 200, CheckOutcome::Incomplete);
    incomplete.pagesRead = 2;
    incomplete.pagesFailed = 1;
    ExpectChecks(store->checks(kDress, 0).value, {found, incomplete});
    EXPECT_EQ(store->figures(0).value.size(), 0u);

    CheckRecord fresh = Check(kDress, 300, CheckOutcome::Found, 2);
    fresh.kept = {{1, "5", "五", "店五", "5.00", "50"}};
    ASSERT_TRUE(store->record(fresh).ok());
    Stored<std::optional<DayKept>> got = store->keptOfDay(kDress, 300, 301);
    ASSERT_TRUE(got.ok()) << got.error;
    ASSERT_TRUE(got.value);
    EXPECT_EQ(got.value->newest.kept, fresh.kept);
    ASSERT_TRUE(got.value->previous);
    ExpectChecks({*got.value->previous}, {found});
    EXPECT_TRUE(got.value->previous->kept.empty());
    EXPECT_EQ(got.value->previous->shop, "");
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
