// The UI services over the real Qt window (offscreen): handlers run as jobs, their calls are
// applied on the window thread in order, and the window thread keeps running meanwhile.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "marketplace.h"
#include "net/endpoints.h"
#include "program_window.h"
#include "qt_pump.h"
#include "search/search_page.h"
#include "ui/qt/window_builder.h"
#include "ui/qt/window_host.h"

namespace quillet {
namespace {

// The events are bound by each test before start(), because the WindowHost is built from the table
// there. TearDown shuts the host down before destroying it, so jobs still waiting on the window
// thread are stopped first.
class QtServices : public ::testing::Test {
protected:
    void start() {
        host = std::make_unique<WindowHost>(events);
        window = host->createMainWindow();
        // Presses count once the check at start has returned.
        ASSERT_TRUE(pumpUntil([&] { return host->started(); }));
    }
    void TearDown() override {
        if (host) {
            host->shutdown();
        }
        host.reset();
    }
    template <class W>
    W* find(const char* name) {
        return window->findChild<W*>(QString::fromUtf8(name));
    }
    void click(const char* button) { find<QPushButton>(button)->click(); }

    EventTable events;
    std::unique_ptr<WindowHost> host;
    QMainWindow* window = nullptr;
};

// The handler's last call reads row 39, cell 8 back into the edit box. The box showing "id39"
// therefore proves that the clear, the 40 row additions and the cell writes were all applied, in
// order, before that read.
TEST_F(QtServices, HandlerRunsOffTheWindowThreadAndItsCallsApplyInOrder) {
    std::atomic<bool> offWindowThread{false};
    const auto windowThread = std::this_thread::get_id();
    events.bind("获取", Event::Clicked, [&](Ui& ui) {
        offWindowThread = std::this_thread::get_id() != windowThread;
        ui.ListClear("超级列表框_排名");
        for (int i = 0; i < 40; ++i) {
            int row = ui.ListAddRow("超级列表框_排名", std::nullopt, std::to_string(i + 1));
            ui.ListSetCell("超级列表框_排名", row, 8, "id" + std::to_string(i));
        }
        ui.SetControlText("编辑框_页数", ui.ListGetCell("超级列表框_排名", 39, 8));
    });
    start();
    auto* list = find<QTreeWidget>("超级列表框_排名");
    click("获取");
    ASSERT_TRUE(pumpUntil([&] { return find<QLineEdit>("编辑框_页数")->text() == "id39"; }));
    EXPECT_TRUE(offWindowThread);
    ASSERT_EQ(list->topLevelItemCount(), 40);
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(list->topLevelItem(i)->text(0).toStdString(), std::to_string(i + 1));
    }
    // Painting held while the rows arrived is let go again.
    EXPECT_TRUE(pumpUntil([&] { return list->updatesEnabled(); }));
}

// While the handler pauses, timer ticks prove that the window thread keeps processing events. The
// two extra presses during the run are dropped, so runs stays 1. waitIdle before the third press
// makes sure the first run has fully ended. The final release lets the second run end before
// TearDown.
TEST_F(QtServices, WindowKeepsRunningWhileAHandlerWaitsAndASecondPressIsIgnored) {
    std::atomic<int> runs{0};
    std::atomic<bool> release{false};
    events.bind("获取", Event::Clicked, [&](Ui& ui) {
        ++runs;
        while (!release) {
            ui.PauseProcessingEvents(10);
        }
        ui.SetControlText("编辑框_页数", "done");
    });
    start();
    click("获取");
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);
    ASSERT_TRUE(pumpUntil([&] { return ticks >= 10; }));  // the window thread is not held
    click("获取");
    click("获取");
    release = true;
    ASSERT_TRUE(pumpUntil([&] { return find<QLineEdit>("编辑框_页数")->text() == "done"; }));
    EXPECT_EQ(runs, 1);
    // Once it has finished, the button works again.
    host->jobs().waitIdle();
    release = false;
    click("获取");
    ASSERT_TRUE(pumpUntil([&] { return runs == 2; }));
    release = true;
}

// The worker's first SetControlText waits for the window thread. The test thread is that thread
// and sleeps instead of pumping, so the call is still pending when endWorker stops the worker.
// After 50 ms of pumping, the label still holds its initial text, so neither call was applied.
TEST_F(QtServices, AStoppedWorkerMakesNoFurtherControlCall) {
    std::atomic<WorkerHandle> worker{0};
    std::atomic<bool> calling{false};
    std::atomic<bool> go{false};
    events.bind("按钮_下载图片", Event::Clicked, [&](Ui& ui) {
        worker = ui.StartWorker([&](Ui& w) {
            while (!go) {
                w.PauseProcessingEvents(1);
            }
            calling = true;
            w.SetControlText("标签1", "never");  // waits: the window thread is busy
            w.SetControlText("标签1", "never either");
        });
    });
    start();
    click("按钮_下载图片");
    ASSERT_TRUE(pumpUntil([&] { return worker != 0; }));
    // From here the window thread runs no events until the worker has been stopped.
    go = true;
    while (!calling) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    host->endWorker(worker);
    host->jobs().waitIdle();
    // The predicate is never true, so this only pumps events for the 50 ms limit.
    pumpUntil([] { return false; }, 50);
    EXPECT_EQ(find<QLabel>("标签1")->text().toStdString(), "主  图：0/0");
}

// The handler's ShowMessage blocks it until OK is pressed, so handlerGoesOn stays false until the
// click. The worker's box is not modal, so it is found among the top-level widgets instead of
// through activeModalWidget.
TEST_F(QtServices, MessageBoxFromAHandlerIsModalAndFromAWorkerIsNot) {
    std::atomic<bool> handlerGoesOn{false};
    events.bind("按钮3", Event::Clicked, [&](Ui& ui) {
        ui.ShowMessage("下个版本更新");
        handlerGoesOn = true;
    });
    events.bind("按钮2", Event::Clicked,
                [&](Ui& ui) { ui.StartWorker([](Ui& w) { w.ShowMessage("无热门标签"); }); });
    start();

    click("按钮3");
    QMessageBox* box = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        return box != nullptr;
    }));
    EXPECT_EQ(box->windowTitle().toStdString(), "信息：");
    EXPECT_EQ(box->text().toStdString(), "下个版本更新");
    EXPECT_FALSE(handlerGoesOn);
    box->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(pumpUntil([&] { return handlerGoesOn.load(); }));

    click("按钮2");
    QMessageBox* workerBox = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) {
                workerBox = b;
            }
        }
        return workerBox != nullptr;
    }));
    EXPECT_EQ(workerBox->text().toStdString(), "无热门标签");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // the window stays usable
    workerBox->button(QMessageBox::Ok)->click();
}

// The handler and its worker both pause for 60 seconds. Closing the window and then calling
// shutdown must wake and unwind both, and the Mark destructor records that the handler's stack was
// unwound.
TEST_F(QtServices, ClosingTheWindowStopsRunningJobs) {
    std::atomic<bool> unwound{false};
    std::atomic<bool> started{false};
    events.bind("获取", Event::Clicked, [&](Ui& ui) {
        struct Mark {
            std::atomic<bool>& flag;
            ~Mark() { flag = true; }
        } mark{unwound};
        ui.StartWorker([](Ui& w) { w.PauseProcessingEvents(60'000); });
        started = true;
        ui.PauseProcessingEvents(60'000);
        ui.SetControlText("编辑框_页数", "never");
    });
    start();
    click("获取");
    ASSERT_TRUE(pumpUntil([&] { return started.load(); }));
    window->close();
    pumpUntil([] { return false; }, 50);
    host->shutdown();  // joins: returns only once the handler and the worker have unwound
    EXPECT_TRUE(unwound);
}

// The same services behind the program's own event table.
class ProgramServices : public ::testing::Test {
protected:
    template <class W>
    W* find(const char* name) {
        return program.find<W>(name);
    }

    // The marketplace is declared before the program window, so it exists while the program starts
    // and is destroyed after it.
    test::Marketplace market;
    test::ProgramWindow program;
    // window is initialised from program, which is declared above it and so is already
    // constructed.
    QMainWindow* window = program.window();
};

// One menu serves both lists. Opening it from a list shows only that list's copy item. The tag
// copy puts the cell in column 2 of the current row on the clipboard and confirms with a modal
// box.
TEST_F(ProgramServices, RightClickShowsOnlyTheListsOwnItemAndChoosingItCopies) {
    auto* tags = find<QTreeWidget>("超级列表框1");
    auto* item = new QTreeWidgetItem(tags);
    item->setText(2, "碎花");
    tags->setCurrentItem(item);

    emit tags->customContextMenuRequested(QPoint(5, 5));
    QMenu* menu = findMenu(window, "关键词联想");
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return menu->isVisible(); }));
    EXPECT_FALSE(findMenuItem(window, "复制关键词")->isVisible());
    EXPECT_TRUE(findMenuItem(window, "复制标签")->isVisible());
    findMenuItem(window, "复制标签")->trigger();
    menu->hide();
    QMessageBox* box = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        return box != nullptr;
    }));
    EXPECT_EQ(box->text().toStdString(), "已经复制！");
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "碎花");
    box->button(QMessageBox::Ok)->click();

    emit find<QTreeWidget>("超级列表框关键词1")->customContextMenuRequested(QPoint(5, 5));
    ASSERT_TRUE(pumpUntil(
        [&] { return menu->isVisible() && findMenuItem(window, "复制关键词")->isVisible(); }));
    EXPECT_FALSE(findMenuItem(window, "复制标签")->isVisible());
    menu->hide();
}

TEST_F(ProgramServices, OpenItemHandsTheItemAddressToTheBrowser) {
    // With no row selected the item ID is empty, and program.opened() records each address handed
    // to the browser.
    findMenuItem(window, "打开商品")->trigger();  // nothing selected: an empty ID
    ASSERT_TRUE(pumpUntil([&] { return !program.opened().empty(); }));
    EXPECT_EQ(program.opened()[0], ItemPageAddress(""));
}

// A timer presses OK on any modal box every 10 ms and records its caption. The 20-second limit
// ends the loop with code 2, so a program that never ends fails instead of hanging. The keyword
// and page count were typed, yet the last check shows that no mobile search request was ever made.
TEST(ProgramStart, ANewerPublishedVersionEndsTheProgramAfterTheMessage) {
    test::Marketplace market;
    market->setVersionText("1.1");
    test::ProgramWindow program(false);
    program.type("编辑框_关键词", "连衣裙");
    program.type("编辑框_页数", "1");
    std::string caption;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            caption = box->windowTitle().toStdString();
            box->button(QMessageBox::Ok)->click();
        }
    });
    answer.start(10);
    QTimer limit;
    QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    limit.start(20000);
    EXPECT_EQ(QCoreApplication::exec(), 0);  // the loop ends: the program is over
    EXPECT_EQ(caption, "Velmara电商学院友情提示");
    EXPECT_EQ(program.opened(), std::vector<std::string>{Endpoint("home_page")});
    // The program has already ended, so a dispatched press must start no handler.
    program.host().dispatch("获取", Event::Clicked);  // no handler runs afterwards
    program.host().shutdown();
    EXPECT_TRUE(market->requests(fake::kMobileSearch).empty());
}

}  // namespace
}  // namespace quillet
