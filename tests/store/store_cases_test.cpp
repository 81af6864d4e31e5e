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

    AlertStore& alerts() { return dynamic_cast<AlertStore&>(*store); }

    // The id the history gave the check of this pair made at this second.
    std::int64_t checkId(const RankPair& pair, std::int64_t at) {
        const std::string kind = pair.kind == RankKind::Paid ? "paid" : "organic";
        return RawSql(location)
            .exec(
                "SELECT c.id FROM checks c JOIN pairs p ON p.id = c.pair_id WHERE "
                "c.checked_at = " +
                std::to_string(at) + " AND p.item_id = '" + pair.itemId + "' AND p.kind = '" +
                kind + "'")
            .toLongLong();
    }

    // A new location holding a history made by the migrations up to `version` alone, with these
    // statements run on it, as the program of that version left it; "" when it could not be.
    std::string olderHistory(int version, const std::vector<std::string>& rows) {
        const std::string older = backend->freshLocation();
        if (older.empty()) {
            return older;
        }
        {
            RawSql raw(older);
            if (!raw.ok()) {
                ADD_FAILURE() << raw.error();
                return "";
            }
            const HistoryEngine engine =
                GetParam() == Engine::Sqlite ? HistoryEngine::Sqlite : HistoryEngine::Postgresql;
            if (engine == HistoryEngine::Postgresql) {
                raw.exec("CREATE TABLE schema_version (version INTEGER NOT NULL)");
                raw.exec("INSERT INTO schema_version (version) VALUES (0)");
            }
            for (const Migration& migration : Migrations()) {
                if (migration.version <= version) {
                    for (std::string_view statement : migration.statements(engine)) {
                        raw.exec(std::string(statement));
                    }
                }
            }
            for (const std::string& row : rows) {
                raw.exec(row);
            }
        }
        backend->setSchemaVersion(older, version);
        return older;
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

// A history made by the first version's migration alone, with checks in it, is upgraded in
// place when the current program opens it: the checks stay and kept results can be recorded.
TEST_P(StoreCases, AnOlderHistoryIsUpgradedWithItsChecks) {
    // What the program of that version wrote for a check.
    const std::string older = olderHistory(
        1, {"INSERT INTO pairs (keyword, item_id, kind) VALUES ('连衣裙 夏季', '600001', "
            "'organic')",
            "INSERT INTO checks (pair_id, checked_at, outcome, page, position, rank, "
            "pages_read, pages_failed, title, price, sales) VALUES ((SELECT id FROM pairs), "
            "100, 'found', 1, 7, 7, 1, 0, '标题', '19.90', '1000+人付款')",
            "INSERT INTO checks (pair_id, checked_at, outcome, page, position, rank, "
            "pages_read, pages_failed, title, price, sales) VALUES ((SELECT id FROM pairs), "
            "200, 'incomplete', 0, 0, 0, 2, 1, '', '', '')"});
    ASSERT_FALSE(older.empty());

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

// A history of the version before alerts, with checks and their kept results, is upgraded in
// place: its checks and kept results read as before, alerts are judged on them and stored.
TEST_P(StoreCases, AHistoryWithKeptResultsIsUpgradedAndKeepsAlerts) {
    const std::string insertCheck =
        "INSERT INTO checks (pair_id, checked_at, outcome, page, position, rank, pages_read, "
        "pages_failed, title, price, sales, shop) VALUES ((SELECT id FROM pairs), ";
    const std::string insertKept =
        "INSERT INTO kept_results (check_id, rank, item_id, title, shop, price, sales) VALUES "
        "((SELECT id FROM checks WHERE checked_at = ";
    const std::string older = olderHistory(
        2,
        {"INSERT INTO pairs (keyword, item_id, kind) VALUES ('连衣裙 夏季', '600001', "
         "'organic')",
         "INSERT INTO watches (pair_id) SELECT id FROM pairs",
         insertCheck + "100, 'found', 1, 12, 12, 1, 0, '标题', '19.90', '1000+人付款', '我的店')",
         insertCheck + "200, 'found', 1, 19, 19, 1, 0, '标题', '18.80', '1100+人付款', '我的店')",
         insertKept + "100), 1, '1', '一', '店一', '9.90', '5')",
         insertKept + "100), 11, '11', '十一', '店十一', '', '')",
         insertKept + "200), 1, '1', '一', '店一', '9.90', '5')",
         insertKept + "200), 18, '77', '七七', '店七', '7.00', '7')"});
    ASSERT_FALSE(older.empty());
    location = older;
    store = open();
    ASSERT_TRUE(store);
    EXPECT_EQ(backend->schemaVersion(older), kSchemaVersion);

    CheckRecord first = Check(kDress, 100, CheckOutcome::Found, 12);
    first.pagesRead = 1;
    first.title = "标题";
    first.shop = "我的店";
    first.kept = {{1, "1", "一", "店一", "9.90", "5"}, {11, "11", "十一", "店十一", "", ""}};
    CheckRecord second = Check(kDress, 200, CheckOutcome::Found, 19);
    second.pagesRead = 1;
    second.title = "标题";
    second.price = "18.80";
    second.sales = "1100+人付款";
    second.shop = "我的店";
    second.kept = {{1, "1", "一", "店一", "9.90", "5"}, {18, "77", "七七", "店七", "7.00", "7"}};
    ExpectChecks(store->checks(kDress, 0).value, {first, second});
    Stored<std::optional<DayKept>> day = store->keptOfDay(kDress, 200, 201);
    ASSERT_TRUE(day.ok() && day.value) << day.error;
    EXPECT_EQ(day.value->newest.kept, second.kept);
    ASSERT_TRUE(day.value->previous);
    EXPECT_EQ(day.value->previous->kept, first.kept);

    Stored<std::vector<AlertInput>> inputs = alerts().alertInputs(0);
    ASSERT_TRUE(inputs.ok()) << inputs.error;
    ASSERT_EQ(inputs.value.size(), 1u);
    const AlertInput& input = inputs.value[0];
    ASSERT_TRUE(input.newestComplete && input.previousComplete);
    // What the rules compare: the results within ten ranks above the newest, and the items
    // above the one before.
    EXPECT_EQ(input.newestComplete->kept,
              (std::vector<KeptResult>{{18, "77", "七七", "店七", "", ""}}));
    EXPECT_EQ(input.previousComplete->kept,
              (std::vector<KeptResult>{{1, "1", "", "", "", ""}, {11, "11", "", "", "", ""}}));
    EXPECT_EQ(input.newestCompleteId, checkId(kDress, 200));

    const RaisedAlert drop{kDress, input.newestCompleteId, AlertKind::Drop, "排名下降"};
    Stored<std::vector<AlertRecord>> raised = alerts().raise({drop}, {AlertChannelId::Mail}, 300);
    ASSERT_TRUE(raised.ok()) << raised.error;
    Stored<std::vector<AlertRecord>> listed = alerts().alerts(10);
    ASSERT_TRUE(listed.ok()) << listed.error;
    EXPECT_EQ(listed.value, raised.value);
}

// What the rules need of every watched pair, read in one go: its two newest complete checks
// with the kept results the rules compare, its last checks up to the first complete one, and
// nothing of the pairs no longer watched.
TEST_P(StoreCases, AlertInputsGiveEachWatchedPairsJudgedChecks) {
    const RankPair failing{"坏", "3", RankKind::Organic};
    const RankPair never{"从未", "4", RankKind::Paid};
    const RankPair unwatched{"不看", "5", RankKind::Organic};
    auto kept = [](int rank, const std::string& id) {
        return KeptResult{rank, id, "标题 \"" + id + "\" 😀", "店" + id, "9.90", "100+"};
    };
    // Fell from 12th to 14th: the newest's results within the ten ranks above it (4 to 13), and
    // the previous one's above it, items alone.
    CheckRecord older = Check(kDress, 100, CheckOutcome::Found, 30);
    older.kept = {kept(1, "old")};
    CheckRecord before = Check(kDress, 200, CheckOutcome::Found, 12);
    before.kept = {kept(13, "d"), kept(1, "a"), kept(5, "b"), kept(11, "c")};
    CheckRecord incomplete = Check(kDress, 250, CheckOutcome::Incomplete);
    incomplete.pagesFailed = 2;
    incomplete.kept = {kept(1, "9")};
    CheckRecord newest = Check(kDress, 300, CheckOutcome::Found, 14);
    newest.kept = {kept(1, "a"),  kept(3, "y"),  kept(4, "z"),
                   kept(12, "c"), kept(13, "e"), kept(15, "below")};
    // Made in the same second as the newest and recorded after it: newer still.
    CheckRecord failed = Check(kDress, 300, CheckOutcome::Failed);
    failed.pagesRead = 0;
    failed.pagesFailed = 5;
    // First before: nothing above it, so its first result shows that it kept some.
    CheckRecord shoesBefore = Check(kShoes, 100, CheckOutcome::Found, 1);
    shoesBefore.kept = {kept(3, "r"), kept(2, "q")};
    CheckRecord shoesNow = Check(kShoes, 200, CheckOutcome::Found, 3);
    shoesNow.kept = {kept(1, "s"), kept(2, "q")};
    // Rose: nothing to compare.
    CheckRecord paidBefore = Check(kDressPaid, 100, CheckOutcome::Found, 20);
    paidBefore.kept = {kept(19, "p")};
    CheckRecord paidNow = Check(kDressPaid, 200, CheckOutcome::Found, 10);
    paidNow.kept = {kept(9, "p")};
    const std::vector<CheckRecord> failures = {
        Check(failing, 10, CheckOutcome::Failed), Check(failing, 20, CheckOutcome::Incomplete),
        Check(failing, 30, CheckOutcome::Failed), Check(failing, 40, CheckOutcome::Incomplete)};
    for (const CheckRecord& check :
         {older, before, incomplete, newest, failed, shoesBefore, shoesNow, paidBefore, paidNow}) {
        ASSERT_TRUE(store->record(check).ok());
    }
    for (const CheckRecord& check : failures) {
        ASSERT_TRUE(store->record(check).ok());
    }
    ASSERT_TRUE(store->record(Check(unwatched, 300, CheckOutcome::Found, 1)).ok());
    for (const RankPair& pair : {failing, kDress, never, kShoes, kDressPaid}) {
        ASSERT_TRUE(store->addWatch(pair).value);
    }

    Stored<std::vector<AlertInput>> got = alerts().alertInputs(1000);
    ASSERT_TRUE(got.ok()) << got.error;
    ASSERT_EQ(got.value.size(), 5u);
    auto outcomes = [](const std::vector<CheckRecord>& checks) {
        std::vector<std::tuple<CheckOutcome, int, int>> got;
        for (const CheckRecord& check : checks) {
            got.emplace_back(check.outcome, check.pagesRead, check.pagesFailed);
        }
        return got;
    };
    auto ranksAndItems = [](const std::vector<KeptResult>& results) {
        std::vector<std::pair<int, std::string>> got;
        for (const KeptResult& result : results) {
            got.emplace_back(result.rank, result.itemId);
        }
        return got;
    };

    const AlertInput& bad = got.value[0];
    EXPECT_EQ(bad.pair, failing);
    EXPECT_FALSE(bad.newestComplete);
    EXPECT_FALSE(bad.previousComplete);
    EXPECT_EQ(outcomes(bad.lastChecks), outcomes({failures[3], failures[2], failures[1]}));
    EXPECT_EQ(bad.lastChecks[0].pair, failing);
    EXPECT_EQ(bad.lastCheckId, checkId(failing, 40));

    const AlertInput& dress = got.value[1];
    EXPECT_EQ(dress.pair, kDress);
    ASSERT_TRUE(dress.newestComplete && dress.previousComplete);
    EXPECT_EQ(dress.newestComplete->pair, kDress);
    EXPECT_EQ(dress.newestComplete->outcome, CheckOutcome::Found);
    EXPECT_EQ(dress.newestComplete->rank, 14);
    EXPECT_EQ(dress.previousComplete->rank, 12);
    EXPECT_EQ(dress.newestComplete->kept,
              (std::vector<KeptResult>{{4, "z", "标题 \"z\" 😀", "店z", "", ""},
                                       {12, "c", "标题 \"c\" 😀", "店c", "", ""},
                                       {13, "e", "标题 \"e\" 😀", "店e", "", ""}}));
    EXPECT_EQ(ranksAndItems(dress.previousComplete->kept),
              (std::vector<std::pair<int, std::string>>{{1, "a"}, {5, "b"}, {11, "c"}}));
    // The newest check is the failed one; the rules look no further than the complete one
    // after it.
    EXPECT_EQ(outcomes(dress.lastChecks), outcomes({failed, newest}));
    EXPECT_NE(dress.lastCheckId, dress.newestCompleteId);
    EXPECT_EQ(
        RawSql(location)
            .exec("SELECT outcome FROM checks WHERE id = " + std::to_string(dress.lastCheckId))
            .toString()
            .toStdString(),
        "failed");
    EXPECT_EQ(
        RawSql(location)
            .exec("SELECT rank FROM checks WHERE id = " + std::to_string(dress.newestCompleteId))
            .toInt(),
        14);
    EXPECT_TRUE(dress.raisedToday.empty());
    EXPECT_TRUE(dress.raisedByJudgedCheck.empty());

    const AlertInput& none = got.value[2];
    EXPECT_EQ(none.pair, never);
    EXPECT_FALSE(none.newestComplete);
    EXPECT_TRUE(none.lastChecks.empty());
    EXPECT_EQ(none.lastCheckId, 0);

    const AlertInput& shoes = got.value[3];
    ASSERT_TRUE(shoes.newestComplete && shoes.previousComplete);
    EXPECT_EQ(ranksAndItems(shoes.newestComplete->kept),
              (std::vector<std::pair<int, std::string>>{{1, "s"}, {2, "q"}}));
    EXPECT_EQ(ranksAndItems(shoes.previousComplete->kept),
              (std::vector<std::pair<int, std::string>>{{2, "q"}}));
    EXPECT_EQ(outcomes(shoes.lastChecks), outcomes({shoesNow}));
    EXPECT_EQ(shoes.lastCheckId, shoes.newestCompleteId);

    const AlertInput& rose = got.value[4];
    ASSERT_TRUE(rose.newestComplete && rose.previousComplete);
    EXPECT_EQ(rose.newestComplete->rank, 10);
    EXPECT_TRUE(rose.newestComplete->kept.empty());
    EXPECT_TRUE(rose.previousComplete->kept.empty());
}

// Today's alerts of a pair count whatever check they were judged on; earlier days' alerts count
// only when raised on the check the kind is judged on now.
TEST_P(StoreCases, AlertInputsTellWhatWasRaisedAlready) {
    const std::int64_t today = 10'000;
    const RankPair other{"其他", "8", RankKind::Organic};
    ASSERT_TRUE(store->record(Check(kDress, 100, CheckOutcome::Found, 5)).ok());
    ASSERT_TRUE(store->record(Check(kDress, 200, CheckOutcome::Found, 9)).ok());
    ASSERT_TRUE(store->record(Check(kDress, 300, CheckOutcome::Incomplete)).ok());
    ASSERT_TRUE(store->record(Check(other, 100, CheckOutcome::Found, 5)).ok());
    ASSERT_TRUE(store->addWatch(kDress).value);
    ASSERT_TRUE(store->addWatch(other).value);
    const std::int64_t oldId = checkId(kDress, 100);
    const std::int64_t completeId = checkId(kDress, 200);
    const std::int64_t lastId = checkId(kDress, 300);
    const std::vector<RaisedAlert> raised = {
        // Yesterday, on the checks judged now: counted by check.
        {kDress, completeId, AlertKind::Drop, "drop"},
        {kDress, lastId, AlertKind::Failing, "failing"},
        // Yesterday, each kind on a check it is not judged on: not counted.
        {kDress, lastId, AlertKind::Lost, "lost"},
        {kDress, completeId, AlertKind::Failing, "failing"},
        {kDress, oldId, AlertKind::Overtaken, "overtaken"},
    };
    ASSERT_TRUE(alerts().raise(raised, {}, today - 1).ok());
    // Today, on an old check: counted for the day. Another pair's alert stays its own.
    ASSERT_TRUE(alerts()
                    .raise({{kDress, oldId, AlertKind::Top10, "top10"},
                            {other, checkId(other, 100), AlertKind::Lost, "lost"}},
                           {}, today)
                    .ok());

    Stored<std::vector<AlertInput>> got = alerts().alertInputs(today);
    ASSERT_TRUE(got.ok()) << got.error;
    ASSERT_EQ(got.value.size(), 2u);
    auto words = [](std::vector<AlertKind> kinds) {
        std::vector<std::string> words;
        for (AlertKind kind : kinds) {
            words.push_back(kind == AlertKind::Drop      ? "drop"
                            : kind == AlertKind::Top10   ? "top10"
                            : kind == AlertKind::Lost    ? "lost"
                            : kind == AlertKind::Failing ? "failing"
                                                         : "overtaken");
        }
        std::sort(words.begin(), words.end());
        return words;
    };
    EXPECT_EQ(words(got.value[0].raisedToday), std::vector<std::string>{"top10"});
    EXPECT_EQ(words(got.value[0].raisedByJudgedCheck),
              (std::vector<std::string>{"drop", "failing"}));
    EXPECT_EQ(words(got.value[1].raisedToday), std::vector<std::string>{"lost"});
    EXPECT_EQ(words(got.value[1].raisedByJudgedCheck), std::vector<std::string>{"lost"});

    // A newer check is judged on its own: yesterday's alerts no longer count.
    ASSERT_TRUE(store->record(Check(kDress, today + 5, CheckOutcome::Found, 30)).ok());
    got = alerts().alertInputs(today + 86'400);
    ASSERT_TRUE(got.ok()) << got.error;
    EXPECT_TRUE(got.value[0].raisedToday.empty());
    EXPECT_TRUE(got.value[0].raisedByJudgedCheck.empty());
}

// Alerts are stored with a pending delivery per channel; a try is recorded per channel; a
// delivery once sent is never undelivered again, whatever is recorded after.
TEST_P(StoreCases, AlertsKeepTheirDeliveriesAndASentOneStaysSent) {
    ASSERT_TRUE(store->record(Check(kDress, 100, CheckOutcome::Found, 5)).ok());
    ASSERT_TRUE(store->record(Check(kDressPaid, 100, CheckOutcome::Found, 2)).ok());
    const std::int64_t dressCheck = checkId(kDress, 100);
    const std::int64_t paidCheck = checkId(kDressPaid, 100);
    const std::vector<RaisedAlert> first = {
        {kDress, dressCheck, AlertKind::Drop, "连衣裙 \"引号\" ↓7 😀"},
        {kDressPaid, paidCheck, AlertKind::Top10, "直通车 跌出前十"},
    };
    // Channels given in any order, twice even: each once, in their own order.
    Stored<std::vector<AlertRecord>> raised = alerts().raise(
        first, {AlertChannelId::Robot, AlertChannelId::Desktop, AlertChannelId::Robot}, 1000);
    ASSERT_TRUE(raised.ok()) << raised.error;
    ASSERT_EQ(raised.value.size(), 2u);
    const Delivery pending{AlertChannelId::Desktop, DeliveryState::Pending, "", 0};
    const Delivery robotPending{AlertChannelId::Robot, DeliveryState::Pending, "", 0};
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(raised.value[i].alert, first[i]);
        EXPECT_EQ(raised.value[i].raisedAt, 1000);
        EXPECT_EQ(raised.value[i].deliveries, (std::vector<Delivery>{pending, robotPending}));
    }
    EXPECT_LT(raised.value[0].id, raised.value[1].id);
    Stored<std::vector<AlertRecord>> later = alerts().raise(
        {{kDress, dressCheck, AlertKind::Lost, "later"}}, {AlertChannelId::Robot}, 2000);
    ASSERT_TRUE(later.ok()) << later.error;
    Stored<std::vector<AlertRecord>> unsent =
        alerts().raise({{kDress, dressCheck, AlertKind::Failing, "no channel"}}, {}, 3000);
    ASSERT_TRUE(unsent.ok()) << unsent.error;
    EXPECT_TRUE(unsent.value[0].deliveries.empty());
    const std::vector<std::int64_t> firstIds = {raised.value[0].id, raised.value[1].id};
    const std::int64_t laterId = later.value[0].id;

    auto undeliveredIds = [&](AlertChannelId channel) {
        Stored<std::vector<AlertRecord>> got = alerts().undelivered(channel);
        EXPECT_TRUE(got.ok()) << got.error;
        std::vector<std::int64_t> ids;
        for (const AlertRecord& record : got.value) {
            ids.push_back(record.id);
        }
        return ids;
    };
    EXPECT_EQ(undeliveredIds(AlertChannelId::Robot),
              (std::vector<std::int64_t>{firstIds[0], firstIds[1], laterId}));
    EXPECT_EQ(undeliveredIds(AlertChannelId::Desktop), firstIds);
    EXPECT_TRUE(undeliveredIds(AlertChannelId::Mail).empty());

    // A failed try keeps them undelivered with the reason, and counts.
    ASSERT_TRUE(alerts().recordDelivery(firstIds, AlertChannelId::Robot, {false, "HTTP 500"}).ok());
    Stored<std::vector<AlertRecord>> robot = alerts().undelivered(AlertChannelId::Robot);
    ASSERT_TRUE(robot.ok()) << robot.error;
    ASSERT_EQ(robot.value.size(), 3u);
    EXPECT_EQ(robot.value[0].alert, first[0]);
    EXPECT_EQ(robot.value[0].deliveries,
              (std::vector<Delivery>{
                  pending, {AlertChannelId::Robot, DeliveryState::Failed, "HTTP 500", 1}}));
    EXPECT_EQ(robot.value[2].deliveries, std::vector<Delivery>{robotPending});

    // Sent: gone from the robot's undelivered, still the desktop's. A late failure of the same
    // alerts changes nothing.
    ASSERT_TRUE(
        alerts()
            .recordDelivery({firstIds[0], firstIds[1], laterId}, AlertChannelId::Robot, {true, ""})
            .ok());
    ASSERT_TRUE(alerts().recordDelivery(firstIds, AlertChannelId::Robot, {false, "late"}).ok());
    EXPECT_TRUE(undeliveredIds(AlertChannelId::Robot).empty());
    EXPECT_EQ(undeliveredIds(AlertChannelId::Desktop), firstIds);

    // The newest first, with every delivery; the same after reopening.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "open" : "reopened");
        Stored<std::vector<AlertRecord>> newest = alerts().alerts(3);
        ASSERT_TRUE(newest.ok()) << newest.error;
        ASSERT_EQ(newest.value.size(), 3u);
        EXPECT_EQ(newest.value[0].alert.text, "no channel");
        EXPECT_EQ(newest.value[1].id, laterId);
        EXPECT_EQ(newest.value[1].deliveries,
                  (std::vector<Delivery>{{AlertChannelId::Robot, DeliveryState::Sent, "", 1}}));
        EXPECT_EQ(newest.value[2].id, firstIds[1]);
        EXPECT_EQ(newest.value[2].alert, first[1]);
        EXPECT_EQ(newest.value[2].raisedAt, 1000);
        EXPECT_EQ(
            newest.value[2].deliveries,
            (std::vector<Delivery>{pending, {AlertChannelId::Robot, DeliveryState::Sent, "", 2}}));
        EXPECT_EQ(alerts().alerts(100).value.size(), 4u);
        EXPECT_TRUE(alerts().alerts(0).value.empty());
        store.reset();
        store = open();
        ASSERT_TRUE(store);
    }
}

// A batch of alerts is stored whole or not at all: one the history refuses (its check is not
// there) leaves none behind, so that nothing is sent that is not kept.
TEST_P(StoreCases, AlertsAreStoredWholeOrNotAtAll) {
    ASSERT_TRUE(store->record(Check(kDress, 100, CheckOutcome::Found, 5)).ok());
    const std::int64_t id = checkId(kDress, 100);
    Stored<std::vector<AlertRecord>> refused = alerts().raise(
        {{kDress, id, AlertKind::Drop, "good"}, {kDress, id + 1000, AlertKind::Lost, "bad"}},
        {AlertChannelId::Desktop}, 500);
    EXPECT_FALSE(refused.ok());
    EXPECT_TRUE(refused.value.empty());
    EXPECT_TRUE(alerts().alerts(10).value.empty());
    EXPECT_TRUE(alerts().undelivered(AlertChannelId::Desktop).value.empty());
    EXPECT_TRUE(alerts().raise({}, {AlertChannelId::Desktop}, 500).ok());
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
