// The tracking page through the real window (offscreen): a week of checks made on the fake
// marketplace, one a day, fills the watch list at start, and the list's menu draws the watched
// item's weeks on the chart page and opens RivalsWindow on the results kept above it. Pictures
// of both pages and of that window are saved beside the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QTabWidget>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

#include "chart/handlers.h"
#include "marketplace.h"
#include "program_window.h"
#include "qt_pump.h"
#include "store/open_history.h"
#include "track/rank_check.h"
#include "track/rivals.h"
#include "track/track.h"
#include "track/track_rules.h"
#include "ui/qt/curve_chart_view.h"
#include "ui/qt/window_builder.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

TEST(TrackWindow, AWeekOfChecksFillsTheListAndTheChart) {
    test::Marketplace market;
    const fs::path folder =
        fs::temp_directory_path() / ("quillet-track-window-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    OpenedHistory opened = OpenHistoryStore((folder / "history.sqlite3").string());
    ASSERT_TRUE(opened.store) << opened.error;
    std::shared_ptr<HistoryStore> store(std::move(opened.store));

    // One check a day for the last seven days, each on the marketplace of its own day.
    const RankPair organic{"连衣裙", "600000000101", RankKind::Organic};
    const RankPair paid{"连衣裙", "600000000102", RankKind::Paid};
    for (const RankPair& pair : {organic, paid}) {
        ASSERT_TRUE(store->addWatch(pair).ok());
    }
    const std::time_t now = std::time(nullptr);
    std::atomic<std::time_t> checkedAt{0};  // read by the marketplace's threads
    market->setClock(
        [&checkedAt] { return std::chrono::system_clock::from_time_t(checkedAt.load()); });
    for (int daysAgo = 6; daysAgo >= 0; --daysAgo) {
        checkedAt = now - daysAgo * 86400;
        for (const RankPair& pair : {organic, paid}) {
            ASSERT_TRUE(store->record(CheckRank(pair, checkedAt, kCheckPagesInFlight)).ok());
        }
    }
    const auto shown = store->checks(organic, 0).value;
    ASSERT_EQ(shown.size(), 7u);

    {
        test::ProgramWindow program(true, {store, {}});
        QMainWindow* window = program.window();
        auto* list = program.find<QTreeWidget>(kTrackList);
        ASSERT_TRUE(pumpUntil([&] { return list->topLevelItemCount() == 2; }));
        EXPECT_EQ(list->topLevelItem(0)->text(kTrackLatestColumn).toStdString(),
                  LatestRankText(shown.back()));
        EXPECT_EQ(list->topLevelItem(0)->text(kTrackChangeColumn).toStdString(),
                  ChangeText(shown.back(), shown[5]));
        EXPECT_EQ(program.find<QComboBox>(kTrackKindBox)->currentText().toStdString(), "综合排名");
        auto* tabs = program.find<QTabWidget>("高级选择夹1");
        tabs->setCurrentIndex(9);
        // The list paints a frame after its last change.
        ASSERT_TRUE(pumpUntil([&] { return list->updatesEnabled(); }));
        program.window()->grab().save("track_page.png");

        list->setCurrentItem(list->topLevelItem(0));
        emit list->customContextMenuRequested(QPoint(5, 5));
        QMenu* menu = findMenu(window, kTrackMenu);
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return menu->isVisible(); }));
        findMenuItem(window, kShowCurveItem)->trigger();
        menu->hide();
        ASSERT_TRUE(pumpUntil([&] { return tabs->currentIndex() == 8; }));
        auto* chart = program.find<CurveChartView>(kRankChart);
        ASSERT_TRUE(pumpUntil([&] { return chart->model().title() == RankChartTitle(organic); }));
        EXPECT_EQ(program.find<QComboBox>(kPeriodCombo)->currentIndex(), 3);
        program.window()->grab().save("track_chart.png");

        // Today's check kept the results above the item, as yesterday's did: the window lists
        // them in rank order with their moves, the item's own row last.
        list->setCurrentItem(list->topLevelItem(0));
        emit list->customContextMenuRequested(QPoint(5, 5));
        ASSERT_TRUE(pumpUntil([&] { return menu->isVisible(); }));
        findMenuItem(window, kShowRivalsItem)->trigger();
        menu->hide();
        ASSERT_TRUE(pumpUntil([&] {
            return program.host().rivalsWindow() != nullptr &&
                   program.host().rivalsWindow()->isVisible();
        }));
        QWidget* rivals = program.host().rivalsWindow();
        auto* rivalList = rivals->findChild<QTreeWidget*>("超级列表框_上方");
        ASSERT_NE(rivalList, nullptr);
        const std::int64_t today = LocalDayStart(now);
        const auto day = store->keptOfDay(organic, today, LocalDayEnd(today));
        ASSERT_TRUE(day.ok() && day.value);
        const std::vector<RivalRowTexts> expected = RivalRows(*day.value);
        ASSERT_GT(expected.size(), 1u);
        ASSERT_TRUE(pumpUntil([&] {
            return rivalList->topLevelItemCount() == static_cast<int>(expected.size()) &&
                   !rivalList->topLevelItem(rivalList->topLevelItemCount() - 1)->text(6).isEmpty();
        }));
        EXPECT_EQ(rivals->windowTitle().toStdString(), RivalsTitle(organic));
        for (int row = 0; row < rivalList->topLevelItemCount(); ++row) {
            const std::vector<std::string> cells = expected[static_cast<std::size_t>(row)].cells();
            for (int column = 0; column < 7; ++column) {
                EXPECT_EQ(rivalList->topLevelItem(row)->text(column).toStdString(),
                          cells[static_cast<std::size_t>(column)])
                    << row << "/" << column;
            }
        }
        EXPECT_EQ(rivalList->topLevelItem(rivalList->topLevelItemCount() - 1)->text(6), "本商品");
        ASSERT_TRUE(pumpUntil([&] { return rivalList->updatesEnabled(); }));
        rivals->grab().save("rivals_window.png");
    }
    store.reset();
    fs::remove_all(folder);
}

// A history server that takes its time to answer holds back neither the window nor its start:
// the created event's job opens the history, off the window thread.
TEST(TrackWindow, TheWindowShowsWhileTheHistoryIsStillOpening) {
    const fs::path folder =
        fs::temp_directory_path() / ("quillet-track-opening-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> opening{false};
    std::atomic<bool> onWindowThread{false};
    const std::thread::id windowThread = std::this_thread::get_id();
    HistoryAccess history;
    history.open = [&, released] {
        onWindowThread = std::this_thread::get_id() == windowThread;
        opening = true;
        released.wait();
        OpenedHistory opened = OpenHistoryStore((folder / "history.sqlite3").string());
        return std::pair(std::shared_ptr<HistoryStore>(std::move(opened.store)), opened.error);
    };
    {
        test::ProgramWindow program(false, std::move(history));
        ASSERT_TRUE(pumpUntil([&] { return opening.load(); }));
        EXPECT_FALSE(onWindowThread);
        EXPECT_TRUE(program.window()->isVisible());
        release.set_value();
        ASSERT_TRUE(pumpUntil([&] { return program.host().started(); }));
        program.type(kTrackKeywordBox, "连衣裙");
        program.type(kTrackIdBox, "600000000101");
        program.click(kAddWatchButton);
        auto* list = program.find<QTreeWidget>(kTrackList);
        ASSERT_TRUE(pumpUntil([&] { return list->topLevelItemCount() == 1; }));
    }
    fs::remove_all(folder);
}

}  // namespace
}  // namespace quillet
