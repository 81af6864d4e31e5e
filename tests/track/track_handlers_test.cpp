// The rank tracking page on FakeUi with the program's own event table, a real SQLite history in
// a temporary folder and the fake marketplace on loopback, whose ranks move with its clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/event_bindings.h"
#include "chart/handlers.h"
#include "chart/rank_grid.h"
#include "export/handlers.h"
#include "fake_ui.h"
#include "marketplace.h"
#include "store/open_history.h"
#include "track/handlers.h"
#include "track/rivals.h"
#include "track/track.h"
#include "track/track_rules.h"
#include "ui/files.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

// The fake's moving organic item stands at 3 + 7 * (day % 9).
int movingRank(std::int64_t day) {
    // The rank depends only on the day number, so it repeats every nine days and runs from 3 to
    // 59. For example, day 20000 gives 20000 % 9 = 2, so the rank is 3 + 14 = 17.
    return 3 + 7 * static_cast<int>(day % 9);
}

// Each test gets a fresh SQLite history in its own folder, an event table bound to that history,
// and a FakeUi that dispatches through the table. The fake marketplace reads marketNow as its
// clock, so a test moves the fake's ranks by changing that one value.
class TrackHandlers : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep parallel runs and separate tests from sharing a
        // database file.
        folder = fs::temp_directory_path() /
                 ("quillet-track-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left over from an earlier run that died would otherwise bring its old watches
        // and checks into this test.
        fs::remove_all(folder);
        fs::create_directories(folder);
        OpenedHistory opened = OpenHistoryStore((folder / "history.sqlite3").string());
        // An ASSERT in SetUp ends the test here, and the store's error text is printed.
        ASSERT_TRUE(opened.store) << opened.error;
        // The history is shared because the event table keeps it while the test also reads and
        // writes it directly.
        store = std::shared_ptr<HistoryStore>(std::move(opened.store));
        // The clock is read on each call, so a later change to marketNow takes effect at once,
        // even on the marketplace's own threads.
        market->setClock(
            [this] { return std::chrono::system_clock::from_time_t(marketNow.load()); });
        // The empty second member means no failure reason: a history is present.
        // TrackWithoutHistory passes the opposite, a null store with a reason.
        events = BuildEventTable({store, {}});
        // FakeUi keeps a pointer to events, so events must outlive ui.
        ui = std::make_unique<FakeUi>(&events);
    }
    void TearDown() override {
        // The UI and the history are released before the folder is deleted, so the SQLite file is
        // no longer held open when it goes.
        ui.reset();
        store.reset();
        fs::remove_all(folder);
    }

    // ASSERT_TRUE only proves the click reached a handler; a refused pair still returns true and
    // shows up in ui->messages() instead. Kind 0 is the organic rank and 1 the paid rank, judging
    // by the kind column.
    void add(const std::string& keyword, const std::string& id, int kind = 0) {
        ui->type(kTrackKeywordBox, keyword);
        ui->type(kTrackIdBox, id);
        ui->chooseComboEntry(kTrackKindBox, kind);
        ASSERT_TRUE(ui->click(kAddWatchButton));
    }
    std::string cell(int row, int column) { return ui->ListGetCell(kTrackList, row, column); }
    // Row -1 selects nothing. Waiting for the workers lets any background check finish before the
    // test reads the list or the store.
    void choose(int row, const char* item) {
        ui->selectRow(kTrackList, row);
        ui->setNextMenuChoice(item);
        ASSERT_TRUE(ui->fire(kTrackList, Event::RightClicked));
        ui->waitForWorkers();
    }

    test::Marketplace market;
    // Read by the marketplace's threads while the test moves it.
    std::atomic<std::time_t> marketNow{std::time(nullptr)};
    fs::path folder;
    std::shared_ptr<HistoryStore> store;
    EventTable events;
    std::unique_ptr<FakeUi> ui;
};

// A keyword with blanks around it is stored trimmed, and the same keyword with another ID and kind
// is a separate watch. A new row shows its number, keyword, ID and kind, and leaves the four
// result columns blank.
TEST_F(TrackHandlers, AddingChecksTheFieldsAndRefusesAPairTwice) {
    add("  连衣裙 ", "600000000101");
    add("连衣裙", "600000000102", 1);
    ASSERT_EQ(ui->rowCount(kTrackList), 2);
    EXPECT_EQ(ui->row(kTrackList, 0), (std::vector<std::string>{"1", "连衣裙", "600000000101",
                                                                "综合排名", "", "", "", ""}));
    EXPECT_EQ(cell(1, kTrackKindColumn), "直通车排名");

    struct Case {
        std::string keyword, id;
        int kind;
        std::string message;
    };
    // The cases are a pair that is already watched, a keyword made only of a full-width blank, and
    // an ID with a dash. Each is refused with its own message and nothing is added.
    const Case cases[] = {
        {"连衣裙", "600000000101", 0, kAlreadyWatched},
        {"　", "600000000101", 0, kEmptyKeyword},
        {"连衣裙", "6000-0101", 0, kIdNotDigits},
    };
    for (const Case& c : cases) {
        add(c.keyword, c.id, c.kind);
        ASSERT_FALSE(ui->messages().empty());
        EXPECT_EQ(ui->messages().back().text, c.message);
        EXPECT_EQ(ui->messages().back().caption, kTrackCaption);
    }
    EXPECT_EQ(ui->rowCount(kTrackList), 2);
    // The check covers the store as well as the list, so a refused pair is not written to disk
    // behind the list's back.
    EXPECT_EQ(store->watches().value.size(), 2u);
}

// Three pairs cover one that moves with the clock, one fixed at 187, and one the organic search
// never reaches.
TEST_F(TrackHandlers, CheckingEveryEntryFillsTheListAndTheLastRunLine) {
    add("连衣裙", "600000000101");
    add("连衣裙", "600000000110");
    add("连衣裙", "600000000999");  // a paid item at rank 402: beyond the organic 200
    ASSERT_TRUE(ui->click(kCheckAllButton));
    ui->waitForWorkers();

    // The day number is UTC seconds divided by 86400, the same day that movingRank uses. If day %
    // 9 is 4, the expected text is 第31名.
    const std::int64_t day = marketNow / 86400;
    EXPECT_EQ(cell(0, kTrackLatestColumn), "第" + std::to_string(movingRank(day)) + "名");
    // With no earlier check the change is "新", and the best rank is simply the latest one.
    EXPECT_EQ(cell(0, kTrackChangeColumn), "新");
    EXPECT_EQ(cell(0, kTrackBestColumn), cell(0, kTrackLatestColumn));
    EXPECT_EQ(cell(1, kTrackLatestColumn), "第187名");
    EXPECT_EQ(cell(2, kTrackLatestColumn), "未进前200");
    EXPECT_EQ(cell(2, kTrackBestColumn), "");
    EXPECT_FALSE(cell(0, kTrackCheckedColumn).empty());
    EXPECT_EQ(ui->GetControlText(kCheckAllButton), kCheckAllCaption);
    const auto run = store->lastRun().value;
    ASSERT_TRUE(run);
    // After a finished run the progress label is replaced by the text built from the stored last
    // run.
    EXPECT_EQ(ui->GetControlText(kTrackProgressLabel), LastRunText(*run));
    EXPECT_EQ(run->checked, 3);
    EXPECT_EQ(run->unsuccessful, 0);

    // The next day the moving item stands elsewhere, and the change says by how much.
    marketNow += 86400;
    const std::int64_t tomorrow = day + 1;
    // This pair has exactly one check so far, the one the run just stored, so at(0) is that check.
    CheckRecord yesterday =
        store->checks({"连衣裙", "600000000101", RankKind::Organic}, 0).value.at(0);
    // Storing a copy dated a day earlier gives the next check a previous day to compare against.
    yesterday.checkedAt -= 86400;  // as if the first run had been a day earlier
    ASSERT_TRUE(store->record(yesterday).ok());
    // Only log entries written after this point are inspected.
    const std::size_t logged = ui->log().size();
    choose(0, kCheckOneItem);
    // Only the checked pair's row is written: the others did not change.
    std::vector<std::string> cells;
    const std::vector<std::string> log = ui->log();
    for (std::size_t i = logged; i < log.size(); ++i) {
        if (log[i].starts_with("ListSetCell ") || log[i].starts_with("ListClear ") ||
            log[i].starts_with("ListAddRow ")) {
            // Cutting each entry at '=' keeps the operation and the cell address and drops the
            // value.
            cells.push_back(log[i].substr(0, log[i].find('=')));
        }
    }
    // Eight writes match the eight columns of one row, and the loop below requires every one of
    // them to be in row 0.
    EXPECT_EQ(cells.size(), 8u);
    for (const std::string& entry : cells) {
        EXPECT_TRUE(entry.starts_with(std::string("ListSetCell ") + kTrackList + " 0,")) << entry;
    }
    // A positive result means the item climbed. For example, day % 9 == 8 gives 59, and the next
    // day (% 9 == 0) gives 3, so fell is 56 and the change reads ↑56. Two consecutive days never
    // share a rank here, so "—" cannot occur.
    const int fell = movingRank(day) - movingRank(tomorrow);
    EXPECT_EQ(cell(0, kTrackLatestColumn), "第" + std::to_string(movingRank(tomorrow)) + "名");
    EXPECT_EQ(cell(0, kTrackChangeColumn),
              fell > 0 ? "↑" + std::to_string(fell) : "↓" + std::to_string(-fell));
    EXPECT_EQ(cell(0, kTrackBestColumn),
              "第" + std::to_string(std::min(movingRank(day), movingRank(tomorrow))) + "名");
}

// Watching the pair at 187 first matters: finding it takes ten pages. With 200 ms added to each
// mobile search request, the first check lasts long enough for a second press to land during it.
TEST_F(TrackHandlers, ASecondPressStopsTheChecksAndKeepsWhatWasRecorded) {
    add("连衣裙", "600000000110");
    add("连衣裙", "600000000101");
    market->setLatency(fake::kMobileSearch, std::chrono::milliseconds(200));
    ASSERT_TRUE(ui->click(kCheckAllButton));
    EXPECT_EQ(ui->GetControlText(kCheckAllButton), kStopChecksCaption);
    // The loop waits up to 200 × 10 ms for the worker to post its first progress text.
    for (int i = 0; i < 200 && ui->GetControlText(kTrackProgressLabel).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // rfind with start 0 returning 0 means the label begins with that text: the first of two pairs
    // is being checked.
    EXPECT_EQ(ui->GetControlText(kTrackProgressLabel).rfind("检查中 1/2：连衣裙", 0), 0u);
    ASSERT_TRUE(ui->click(kCheckAllButton));
    ui->waitForWorkers();
    EXPECT_EQ(ui->GetControlText(kCheckAllButton), kCheckAllCaption);
    // A stopped run is no run: the last-run line stays as it was (there was none).
    EXPECT_FALSE(store->lastRun().value.has_value());
    EXPECT_EQ(ui->GetControlText(kTrackProgressLabel), "");
}

// The finder page's button stores a check even for a pair that nobody watches yet.
TEST_F(TrackHandlers, EveryFinderPressIsRecordedAndShowsOnceThePairIsWatched) {
    ui->type("编辑框_关键词pm", "连衣裙");
    ui->type("编辑框_id", "600000000110");
    ASSERT_TRUE(ui->click("获取2"));
    const auto checks = store->checks({"连衣裙", "600000000110", RankKind::Organic}, 0).value;
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].outcome, CheckOutcome::Found);
    EXPECT_EQ(checks[0].page, 10);
    EXPECT_EQ(checks[0].position, 7);
    // Page 10, position 7 gives rank 187, which fits 20 results per page: 9 × 20 + 7.
    EXPECT_EQ(checks[0].rank, 187);
    EXPECT_EQ(checks[0].pagesRead, 10);
    EXPECT_FALSE(checks[0].title.empty());

    add("连衣裙", "600000000110");
    // The watch added afterwards picks up the earlier finder check without a new search.
    EXPECT_EQ(cell(0, kTrackLatestColumn), "第187名");
}

// The week-old day has a found check followed by a failed one. The failed check must not wipe that
// day's 30, because the grid takes a day's last complete check.
TEST_F(TrackHandlers, TheCurveMenuFillsFourWeeksFromTheHistoryAndDraws) {
    add("连衣裙", "600000000101");
    const RankPair pair{"连衣裙", "600000000101", RankKind::Organic};
    const std::int64_t now = std::time(nullptr);
    const std::int64_t today = LocalDayStart(now);
    CheckRecord c;
    c.pair = pair;
    c.outcome = CheckOutcome::Found;
    c.checkedAt = today + 60;
    c.rank = 12;
    ASSERT_TRUE(store->record(c).ok());
    c.checkedAt = today - 86400 * 7 + 60;  // the same weekday a week before
    c.rank = 30;
    ASSERT_TRUE(store->record(c).ok());
    c.checkedAt = today - 86400 * 7 + 120;  // a later check that day that failed
    c.outcome = CheckOutcome::Failed;
    ASSERT_TRUE(store->record(c).ok());

    choose(0, kShowCurveItem);
    // The expected grid comes from the same rule function, so this loop checks that each box shows
    // its cell exactly, with empty boxes blank, and that each box is visible.
    const RankWeeks weeks = RankWeeksOf(store->checks(pair, 0).value, now);
    for (int week = 1; week <= kGridWeeks; ++week) {
        for (int day = 1; day <= kGridDays; ++day) {
            const auto& rank = weeks[week - 1][day - 1];
            EXPECT_EQ(ui->GetControlText(GridBox(week, day)),
                      rank ? std::to_string(*rank) : std::string())
                << week << "/" << day;
            EXPECT_TRUE(ui->visible(GridBox(week, day)));
        }
    }
    // Day number 0 (1970-01-01) was a Thursday, and (0 + 3) % 7 = 3 is Thursday when Monday counts
    // as 0.
    const int weekday = static_cast<int>((LocalDayNumber(now) + 3) % 7);  // Monday 0
    // Week 4 is the current week and week 3 the one before; the grid's indexes start at 1.
    EXPECT_EQ(ui->GetControlText(GridBox(4, weekday + 1)), "12");
    EXPECT_EQ(ui->GetControlText(GridBox(3, weekday + 1)), "30");
    EXPECT_EQ(ui->ComboSelectedIndex(kPeriodCombo), 3);
    EXPECT_EQ(ui->currentTabPage("高级选择夹1"), 8);
    // The title names the pair, while a chart drawn with the button uses the general title.
    EXPECT_EQ(ui->chart().title(), RankChartTitle(pair));
    // Drawn by hand again, the chart is the user's own.
    ASSERT_TRUE(ui->click(kDrawButton));
    EXPECT_EQ(ui->chart().title(), kRankChartTitle);
}

TEST(TrackWithoutHistory, ThePageSaysWhyAndTheRestWorksOn) {
    EventTable events = BuildEventTable({nullptr, "历史数据库无法打开：file is not a database"});
    FakeUi ui(&events);
    // The failure reason appears on the page as soon as the main window is created.
    ASSERT_TRUE(ui.fire("MainWindow", Event::Created));
    EXPECT_EQ(ui.GetControlText(kTrackProgressLabel), "历史数据库无法打开：file is not a database");
    ui.type(kTrackKeywordBox, "连衣裙");
    ui.type(kTrackIdBox, "1");
    ASSERT_TRUE(ui.click(kAddWatchButton));
    ASSERT_FALSE(ui.messages().empty());
    // Adding a watch is refused with the same reason, and the list stays empty.
    EXPECT_EQ(ui.messages().back().text, "历史数据库无法打开：file is not a database");
    EXPECT_EQ(ui.rowCount(kTrackList), 0);

    // The export is offered only on rows, which a missing history never has; called all the
    // same, it gives the same reason.
    TrackState state({nullptr, "历史数据库无法打开：file is not a database"});
    ExportHistory(ui, state);
    EXPECT_EQ(ui.messages().back().text, "历史数据库无法打开：file is not a database");
    // No save dialog is opened when the history is missing.
    EXPECT_TRUE(ui.saveDialogs().empty());
}

// Opened by the first job that needs it, once however many jobs follow, and its reason for
// failing shown as a reason given at the start would be.
TEST(TrackOpenedByAJob, TheHistoryIsOpenedOnceAtItsFirstUse) {
    struct Case {
        bool opens;
        std::string label;
        std::size_t rows;
    };
    const fs::path folder =
        fs::temp_directory_path() / ("quillet-track-opener-" + std::to_string(::getpid()));
    // The first case opens a real store and has one row, because the second click adds a duplicate
    // pair. The second case fails with its reason and has no rows.
    const Case cases[] = {{true, "", 1}, {false, "历史数据库无法打开：server closed", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opens);
        fs::remove_all(folder);
        fs::create_directories(folder);
        // The counter shows how many times the table calls open: none before the window is
        // created, and one after that however many jobs follow.
        std::atomic<int> opens{0};
        HistoryAccess history;
        history.open = [&] {
            ++opens;
            if (!c.opens) {
                return std::pair(std::shared_ptr<HistoryStore>(), c.label);
            }
            OpenedHistory opened = OpenHistoryStore((folder / "history.sqlite3").string());
            return std::pair(std::shared_ptr<HistoryStore>(std::move(opened.store)), opened.error);
        };
        {
            EventTable events = BuildEventTable(std::move(history));
            FakeUi ui(&events);
            EXPECT_EQ(opens, 0);
            ASSERT_TRUE(ui.fire("MainWindow", Event::Created));
            EXPECT_EQ(opens, 1);
            EXPECT_EQ(ui.GetControlText(kTrackProgressLabel), c.label);
            ui.type(kTrackKeywordBox, "连衣裙");
            ui.type(kTrackIdBox, "600000000101");
            ASSERT_TRUE(ui.click(kAddWatchButton));
            ASSERT_TRUE(ui.click(kAddWatchButton));
            EXPECT_EQ(opens, 1);
            EXPECT_EQ(ui.rowCount(kTrackList), static_cast<int>(c.rows));
        }
        fs::remove_all(folder);
    }
}

TEST_F(TrackHandlers, TheHistoryExportsTheSelectedPairOrEveryPair) {
    // An empty list offers the item disabled.
    ui->setNextMenuChoice(kExportHistoryItem);
    ASSERT_TRUE(ui->fire(kTrackList, Event::RightClicked));
    EXPECT_FALSE(ui->menuItemEnabled(kExportHistoryItem));
    EXPECT_TRUE(ui->saveDialogs().empty());

    add("连衣裙", "600000000101");
    // A keyword that begins with '=' is written to the CSV with a leading apostrophe, as the
    // all.csv check below shows.
    add("=半身裙", "600000000202", 1);
    CheckRecord c;
    c.pair = {"连衣裙", "600000000101", RankKind::Organic};
    c.checkedAt = 1797082200;
    c.outcome = CheckOutcome::Found;
    c.rank = 45;
    c.page = 2;
    c.position = 5;
    c.pagesRead = 2;
    // A title with a comma and quotes is written quoted, with its inner quotes doubled.
    c.title = "标题, \"引号\"";
    c.price = "99.00";
    c.sales = "1万+";
    ASSERT_TRUE(store->record(c).ok());
    c.pair = {"=半身裙", "600000000202", RankKind::Paid};
    c.outcome = CheckOutcome::Failed;
    c.pagesRead = 0;
    c.pagesFailed = 3;
    ASSERT_TRUE(store->record(c).ok());

    const std::string one = (folder / "one.csv").string();
    ui->setNextSaveFile(one, 1);
    choose(0, kExportHistoryItem);
    ASSERT_EQ(ui->saveDialogs().size(), 1u);
    EXPECT_TRUE(ui->saveDialogs()[0].proposedName.starts_with("排名历史-连衣裙-"));
    EXPECT_EQ(ui->messages().back().text, "已导出 1 行：" + one);
    // The expected time is built with the same local formatter, so the test passes in any machine
    // zone.
    const std::string minute = LocalMinuteText(c.checkedAt);
    // The file starts with the UTF-8 byte order mark and ends each line with CRLF.
    EXPECT_EQ(ReadFileBytes(one),
              "\xEF\xBB\xBF关键词,商品ID,类型,检查时间,结果,排名,页,位置,已读页数,失败页数,标题,"
              "价格,销量\r\n"
              "连衣裙,600000000101,综合排名," +
                  minute + ",found,45,2,5,2,0,\"标题, \"\"引号\"\"\",99.00,1万+\r\n");

    const std::string all = (folder / "all.csv").string();
    ui->setNextSaveFile(all, 1);
    // With no row selected, every pair's checks are exported, two lines here.
    choose(-1, kExportHistoryItem);
    EXPECT_EQ(ui->messages().back().text, "已导出 2 行：" + all);
    // The failed check keeps rank 45, page and position in the record, yet its row leaves those
    // three cells blank.
    EXPECT_NE(
        ReadFileBytes(all).find("'=半身裙,600000000202,直通车排名," + minute + ",failed,,,,0,3,"),
        std::string::npos);
}

// 查看排名上方: the results kept with the pair's newest check of today, each with its move since
// the complete check before, and the item's own row last; a pair not checked today opens the
// window empty and says why.
TEST_F(TrackHandlers, TheRivalsMenuShowsTodaysKeptResultsWithTheItemLast) {
    add("连衣裙", "600000000101");
    add("连衣裙", "600000000102");
    const RankPair checkedToday{"连衣裙", "600000000101", RankKind::Organic};
    const RankPair checkedYesterday{"连衣裙", "600000000102", RankKind::Organic};
    const std::int64_t today = LocalDayStart(std::time(nullptr));
    const std::int64_t yesterday = LocalDayStart(today - 1);
    auto result = [](int rank, const std::string& id, const std::string& title) {
        return KeptResult{rank, id, title, "店铺" + id, "59.00", "120人付款"};
    };
    auto check = [&](const RankPair& pair, std::int64_t at, int rank,
                     std::vector<KeptResult> kept) {
        CheckRecord c;
        c.pair = pair;
        c.checkedAt = at;
        c.outcome = CheckOutcome::Found;
        c.rank = rank;
        c.page = 1;
        c.position = rank;
        c.pagesRead = 1;
        c.title = "本店连衣裙";
        c.shop = "本店";
        c.price = "88.00";
        c.sales = "9人付款";
        c.kept = std::move(kept);
        ASSERT_TRUE(store->record(c).ok());
    };
    // Yesterday 701, 702 and 703 stood at 3, 5 and 7.
    check(checkedToday, yesterday + 60, 12,
          {result(3, "701", "甲"), result(5, "702", "乙"), result(7, "703", "丙")});
    // Today 702 climbs from 5 to 2 (↑3), 704 is new (新进), and 701 falls from 3 to 6 (↓3). Titles
    // are shown as stored, markup included.
    check(checkedToday, today + 60, 9,
          {result(2, "702", "<b>乙</b> & 新款"), result(4, "704", "丁"), result(6, "701", "甲")});
    check(checkedYesterday, yesterday + 120, 30, {result(1, "709", "戊")});

    choose(0, kShowRivalsItem);
    EXPECT_EQ(ui->openedWindows(), std::vector<std::string>{kRivalsWindow});
    EXPECT_EQ(ui->GetControlText(kRivalsWindow), "排名上方（连衣裙 · 600000000101）");
    const std::vector<std::vector<std::string>> rows{
        {"2", "702", "<b>乙</b> & 新款", "店铺702", "59.00", "120人付款", "↑3"},
        {"4", "704", "丁", "店铺704", "59.00", "120人付款", "新进"},
        {"6", "701", "甲", "店铺701", "59.00", "120人付款", "↓3"},
        {"9", "600000000101", "本店连衣裙", "本店", "88.00", "9人付款", "本商品"},
    };
    EXPECT_EQ(ui->ListRows(kRivalsList), rows);
    EXPECT_TRUE(ui->messages().empty());

    // The second pair was checked only yesterday, so the window opens empty with a single message.
    choose(1, kShowRivalsItem);
    EXPECT_EQ(ui->GetControlText(kRivalsWindow), "排名上方（连衣裙 · 600000000102）");
    EXPECT_EQ(ui->rowCount(kRivalsList), 0);
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_EQ(ui->messages()[0].text, kNoCheckToday);
    EXPECT_EQ(ui->messages()[0].caption, kRivalsCaption);

    // Opened again on a pair with today's check, the window holds that pair's rows alone.
    choose(0, kShowRivalsItem);
    EXPECT_EQ(ui->ListRows(kRivalsList), rows);
    // Without a selected row the item does nothing.
    choose(-1, kShowRivalsItem);
    // Three windows were opened, for rows 0, 1 and 0; the press with no row selected added none.
    EXPECT_EQ(ui->openedWindows().size(), 3u);

    // The core shows any day the alerts name: yesterday's check of the second pair, and a day
    // without a check by its date.
    ShowRivals(*ui, *store, checkedYesterday, yesterday + 3600);
    EXPECT_EQ(ui->ListRows(kRivalsList),
              (std::vector<std::vector<std::string>>{
                  {"1", "709", "戊", "店铺709", "59.00", "120人付款", "新进"},
                  {"30", "600000000102", "本店连衣裙", "本店", "88.00", "9人付款", "本商品"}}));
    const std::int64_t dayBefore = LocalDayStart(yesterday - 1);
    ShowRivals(*ui, *store, checkedYesterday, dayBefore + 60);
    EXPECT_EQ(ui->rowCount(kRivalsList), 0);
    // The first ten characters of the minute text are the date, which leads the message for a day
    // that has no check.
    EXPECT_EQ(ui->messages().back().text,
              LocalMinuteText(dayBefore).substr(0, 10) + kNoCheckThatDay);
}

}  // namespace
}  // namespace quillet
