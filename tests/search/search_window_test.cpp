// The search tab through the real window (offscreen) against the fake marketplace: typing,
// clicking, rows arriving, the context menu on a row, and the window staying live meanwhile.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "marketplace.h"
#include "program_window.h"
#include "qt_pump.h"
#include "ui/qt/window_builder.h"

namespace quillet {
namespace {

// GCC 12 at -O3 sees an overlapping copy in these string assignments that cannot happen (its
// bug 105329); the warning is off for this one function.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
std::vector<fake::SearchItem> page(const std::string& prefix, int n) {
    std::vector<fake::SearchItem> items;
    for (int i = 1; i <= n; ++i) {
        fake::SearchItem s;
        s.itemNumId = prefix + std::to_string(i);
        s.title = "标题" + *s.itemNumId;
        s.commentCount = "3";
        s.isB2c = "0";
        s.isP4p = "false";
        items.push_back(s);
    }
    return items;
}
#pragma GCC diagnostic pop

class SearchWindow : public ::testing::Test {
protected:
    template <class W>
    W* find(const char* name) {
        return program.find<W>(name);
    }
    void type(const char* box, const char* text) { program.type(box, text); }
    void click(const char* button) { program.click(button); }
    std::size_t searches() { return market->requests(fake::kMobileSearch).size(); }

    test::Marketplace market;
    test::ProgramWindow program;
    QMainWindow* window = program.window();
};

TEST_F(SearchWindow, RowsArriveAndARightClickOpensTheSelectedItem) {
    market->setSearchPages(
        "连衣裙", std::vector<std::vector<fake::SearchItem>>{page("1000", 20), page("2000", 18)});
    type("编辑框_关键词", "连衣裙");
    type("编辑框_页数", "2");
    click("获取");
    auto* list = find<QTreeWidget>("超级列表框_排名");
    ASSERT_TRUE(pumpUntil([&] {
        return list->topLevelItemCount() == 38 && list->topLevelItem(37)->text(8) == "200018";
    }));
    EXPECT_EQ(list->topLevelItem(20)->text(0).toStdString(), "21");
    EXPECT_EQ(list->topLevelItem(20)->text(1).toStdString(), "标题20001");

    list->setCurrentItem(list->topLevelItem(24));
    emit list->customContextMenuRequested(QPoint(5, 5));
    QMenu* menu = findMenu(window, "手机综合查询");
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return menu->isVisible(); }));
    findMenuItem(window, "打开商品")->trigger();
    menu->hide();
    ASSERT_TRUE(pumpUntil([&] { return !program.opened().empty(); }));
    EXPECT_EQ(program.opened()[0], market->itemPageUrl("20005", false));
}

TEST_F(SearchWindow, WindowStaysLiveDuringAScanAndASecondPressIsIgnored) {
    market->setLatency(fake::kMobileSearch, std::chrono::milliseconds(150));
    type("编辑框_关键词pm", "无此商品");
    type("编辑框_id", "1");
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);
    click("获取2");
    ASSERT_TRUE(pumpUntil([&] { return searches() >= 1; }));
    click("获取2");
    click("获取2");
    // The loop goes on while pages are still being fetched: timers fire, tabs switch.
    const int ticksBefore = ticks;
    auto* tabs = find<QTabWidget>("高级选择夹1");
    tabs->setCurrentIndex(5);
    ASSERT_TRUE(pumpUntil([&] { return ticks >= ticksBefore + 20; }));
    EXPECT_LT(searches(), 10u);
    EXPECT_EQ(tabs->currentIndex(), 5);

    QMessageBox* box = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        return box != nullptr;
    }));
    EXPECT_EQ(box->text().toStdString(), "手机前10屏没有找到亲的商品！");
    box->button(QMessageBox::Ok)->click();
    program.host().jobs().waitIdle();
    EXPECT_EQ(searches(), 10u);  // one scan: the presses while it ran were ignored
}

TEST_F(SearchWindow, ClosingTheWindowStopsAListWithRequestsInFlight) {
    market->setLatency(fake::kMobileSearch, std::chrono::seconds(20));
    type("编辑框_关键词", "慢");
    type("编辑框_页数", "10");
    click("获取");
    ASSERT_TRUE(pumpUntil([&] { return searches() >= 4; }));
    window->close();
    pumpUntil([] { return false; }, 50);
    const auto start = std::chrono::steady_clock::now();
    program.host().shutdown();  // joins the handler, which joins its helpers
    const auto took = std::chrono::steady_clock::now() - start;
    // Without the stop reaching the helpers this would wait for the 20-second answers.
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_EQ(searches(), 4u);
}

}  // namespace
}  // namespace quillet
