// The window host's edges over the real window (offscreen): start-up, combo choices, plain text,
// stopped jobs, and exceptions escaping a handler.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/event_bindings.h"
#include "marketplace.h"
#include "qt_pump.h"
#include "ui/qt/curve_chart_view.h"
#include "ui/qt/window_host.h"

namespace quillet {
namespace {

using namespace std::chrono_literals;

// Each test binds its handlers into events, a table built by BuildEventTable, before calling
// start, which creates the host and the main window over it.
class WindowHostEdges : public ::testing::Test {
protected:
    // The host is shut down before it is destroyed; a test that never called start leaves host
    // null.
    void TearDown() override {
        if (host) {
            host->shutdown();
        }
        host.reset();
    }
    // With waitForStartCheck false, a test can act while the start-up check is still in progress.
    // Otherwise the loop is pumped until the host reports started, and the test fails on timeout.
    void start(bool waitForStartCheck = true) {
        host = std::make_unique<WindowHost>(events);
        window = host->createMainWindow();
        if (waitForStartCheck) {
            ASSERT_TRUE(pumpUntil([&] { return host->started(); }));
        }
    }
    // Looks a widget up by object name among the main window's descendants; the result is null
    // when the widget is absent or of another type.
    template <class W>
    W* find(const char* name) {
        return window->findChild<W*>(QString::fromUtf8(name));
    }
    // In Qt, setCurrentIndex alone does not emit activated, so the signal is emitted by hand, as a
    // user's choice would emit it.
    void choose(const char* combo, int index) {
        auto* box = find<QComboBox>(combo);
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    // Returns the first visible message box among the top-level widgets, or null when none is
    // showing.
    static QMessageBox* messageBox() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                return box;
            }
        }
        return nullptr;
    }

    EventTable events = BuildEventTable();
    std::unique_ptr<WindowHost> host;
    QMainWindow* window = nullptr;
};

// The update check answers after 1500 ms, so the host is still unstarted when the first press and
// the menu choice arrive. Both are dropped, and only the press made after start runs.
TEST_F(WindowHostEdges, PressesAndMenuChoicesWaitForTheCheckAtStart) {
    test::Marketplace market;
    market->setLatency(fake::kUpdate, 1500ms);
    std::atomic<int> presses{0};
    std::atomic<int> choices{0};
    events.bind("按钮2", Event::Clicked, [&](Ui&) { ++presses; });
    events.bind("复制关键词", Event::Chosen, [&](Ui&) { ++choices; });
    start(false);
    // Waiting for exactly one update request shows that the check is in flight before anything is
    // pressed.
    ASSERT_TRUE(pumpUntil([&] { return market->requests(fake::kUpdate).size() == 1; }));
    EXPECT_FALSE(host->started());
    find<QPushButton>("按钮2")->click();
    host->dispatch("复制关键词", Event::Chosen);
    ASSERT_TRUE(pumpUntil([&] { return host->started(); }));
    // A predicate that never holds makes pumpUntil pump for its whole limit, which gives any late
    // handler time to run.
    pumpUntil([] { return false; }, 50);
    EXPECT_EQ(presses, 0);  // ignored, not queued
    EXPECT_EQ(choices, 0);
    find<QPushButton>("按钮2")->click();
    EXPECT_TRUE(pumpUntil([&] { return presses == 1; }));
}

// The first run blocks on released. Choices 2 and 3 arrive during it and merge into a single run
// after it, which reads the entry selected last, so seen becomes 1, 3.
TEST_F(WindowHostEdges, AComboChoiceDuringItsHandlerRunsOnceAfterItWithTheEntryThenSelected) {
    std::mutex mutex;
    std::vector<int> seen;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    events.bind("组合框周期", Event::Chosen, [&](Ui& ui) {
        int index = ui.ComboSelectedIndex("组合框周期");
        bool first;
        {
            std::lock_guard lock(mutex);
            // Only the first run waits; the flag is read under the same lock as the push, so the
            // two cannot disagree.
            first = seen.empty();
            seen.push_back(index);
        }
        if (first) {
            released.wait();
        }
    });
    start();
    choose("组合框周期", 1);
    ASSERT_TRUE(pumpUntil([&] {
        std::lock_guard lock(mutex);
        return seen.size() == 1;
    }));
    choose("组合框周期", 2);  // both made while the first run still runs: they merge
    choose("组合框周期", 3);
    release.set_value();
    ASSERT_TRUE(pumpUntil([&] {
        std::lock_guard lock(mutex);
        return seen.size() == 2;
    }));
    // Pumping a while longer shows that no third run follows.
    pumpUntil([] { return false; }, 200);
    std::lock_guard lock(mutex);
    EXPECT_EQ(seen, (std::vector<int>{1, 3}));
}

// Following the comments, index 3 shows four weeks and index 1 shows two. The second choice's
// layout must win, and the chart must read the boxes that this layout shows.
TEST_F(WindowHostEdges, TwoQuickPeriodChoicesShowTheLastAndTheChartDrawsWhatTheBoxesShow) {
    start();
    auto box = [&](int week, int day) {
        return find<QWidget>(("bjk" + std::to_string(week) + "_z" + std::to_string(day)).c_str());
    };
    // The handler reads the entry first and then empties the boxes one call at a time: once
    // the first box is empty, the first run is past its reading and still running.
    static_cast<QLineEdit*>(box(1, 1))->setText("9");
    choose("组合框周期", 3);  // four weeks
    // Spinning the loop until bjk1_z1 reads empty places the second choice inside the first run,
    // after its reading.
    while (!static_cast<QLineEdit*>(box(1, 1))->text().isEmpty()) {
        QCoreApplication::processEvents();
    }
    choose("组合框周期", 1);  // two weeks, chosen while the first choice's handler runs
    // Weeks one and two shown with week three hidden is the two-week layout. The 300 ms pump after
    // it lets any late call of the first run land before the checks.
    ASSERT_TRUE(pumpUntil([&] { return !box(2, 7)->isHidden() && box(3, 1)->isHidden(); }));
    pumpUntil([] { return false; }, 300);
    for (int day = 1; day <= 7; ++day) {
        EXPECT_FALSE(box(1, day)->isHidden());
        EXPECT_FALSE(box(2, day)->isHidden());
        EXPECT_TRUE(box(3, day)->isHidden());
        EXPECT_TRUE(box(4, day)->isHidden());
        static_cast<QLineEdit*>(box(1, day))->setText(QString::number(day));
        static_cast<QLineEdit*>(box(2, day))->setText(QString::number(10 * day));
    }
    auto* chart = find<CurveChartView>("排名曲线图");
    find<QPushButton>("按钮2")->click();
    // Waits for two series of seven values each, the last being 70: ten times the day number
    // written in week 2, day 7.
    ASSERT_TRUE(pumpUntil([&] {
        const auto& series = chart->model().series();
        return series.size() == 2 && series[1].values.size() == 7 && series[1].values[6] == 70;
    }));
    for (int day = 1; day <= 7; ++day) {
        EXPECT_EQ(chart->model().series()[0].values[day - 1], day);
        EXPECT_EQ(chart->model().series()[1].values[day - 1], 10 * day);
    }
}

// Markup arriving in network text must show literally. The label keeps <b>x</b>&lt;, and the
// message box uses it unchanged as both text and caption.
TEST_F(WindowHostEdges, NetworkTextShowsAsTypedInLabelsAndMessages) {
    const std::string markup = "<b>x</b>&lt;";
    std::atomic<bool> shown{false};
    events.bind("按钮2", Event::Clicked, [&](Ui& ui) {
        ui.SetControlText("标签3", markup);
        shown = true;
        ui.ShowMessage(markup, 0, markup);
    });
    start();
    // Every label of the window is plain, not only the one written here.
    for (QLabel* label : window->findChildren<QLabel*>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    }
    find<QPushButton>("按钮2")->click();
    ASSERT_TRUE(pumpUntil([&] { return messageBox() != nullptr; }));
    EXPECT_EQ(find<QLabel>("标签3")->text().toStdString(), markup);
    QMessageBox* box = messageBox();
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text().toStdString(), markup);
    EXPECT_EQ(box->windowTitle().toStdString(), markup);
    EXPECT_EQ(box->parentWidget(), window);  // owned by the main window
    box->button(QMessageBox::Ok)->click();
    // After Ok is clicked, the box is gone from the top-level widgets.
    EXPECT_TRUE(pumpUntil([&] { return messageBox() == nullptr; }));
}

// The handler throws on every run. The host logs the control, the event and the exception text to
// stderr, and the button accepts a second press.
TEST_F(WindowHostEdges, AnExceptionEscapingAHandlerIsLoggedAndTheWindowGoesOn) {
    std::atomic<int> runs{0};
    events.bind("按钮2", Event::Clicked, [&](Ui&) {
        ++runs;
        throw std::runtime_error("broken answer");
    });
    start();
    ::testing::internal::CaptureStderr();
    // Stderr is captured before the first press, so the log lines of both runs end up in the
    // capture.
    find<QPushButton>("按钮2")->click();
    ASSERT_TRUE(pumpUntil([&] { return runs == 1; }));
    pumpUntil([] { return false; }, 100);
    find<QPushButton>("按钮2")->click();  // the button is free again
    ASSERT_TRUE(pumpUntil([&] { return runs == 2; }));
    pumpUntil([] { return false; }, 100);
    std::string log = ::testing::internal::GetCapturedStderr();
    // The log names the control and event as 按钮2 (clicked) and carries the exception's message.
    EXPECT_NE(log.find("按钮2 (clicked)"), std::string::npos) << log;
    EXPECT_NE(log.find("broken answer"), std::string::npos) << log;
    EXPECT_TRUE(window->isVisible());
}

// The writer queues a SetControlText, and the stopper ends it before the test thread, which is the
// window thread, pumps the loop. The queued call is therefore dropped and the label keeps its
// text.
TEST_F(WindowHostEdges, AJobStoppedByAnotherWhileItsCallIsQueuedLeavesTheControlAlone) {
    start();
    auto* label = find<QLabel>("标签3");
    const QString before = label->text();
    // The window thread does not run the loop until both jobs are done, so the first job's
    // call is still queued when the second stops it and it unwinds.
    WorkerHandle writer =
        host->startWorker([](Ui& ui) { ui.SetControlText("标签3", "from a stopped job"); });
    // A zero handle means no worker was started.
    ASSERT_NE(writer, 0u);
    // Gives the writer time to reach its call before the stopper starts.
    std::this_thread::sleep_for(50ms);
    WorkerHandle stopper = host->startWorker([writer](Ui& ui) { ui.EndWorker(writer); });
    // Waits at most about 10 s, as 2000 sleeps of 5 ms, without pumping the loop, so no queued
    // call runs in the meantime.
    for (int i = 0; i < 2000 && (host->jobs().running(writer) || host->jobs().running(stopper));
         ++i) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_FALSE(host->jobs().running(writer));
    // The loop runs only from here on; a queued call from the stopped writer would change the
    // label at this point.
    pumpUntil([] { return false; }, 100);
    EXPECT_EQ(label->text(), before);

    // Stops racing the window thread's bodies: a body never reaches into a job that is gone
    // (AddressSanitizer would report it).
    for (int round = 0; round < 100; ++round) {
        // This loop has no exit of its own; it ends only when EndWorker stops the job.
        WorkerHandle busy = host->startWorker([](Ui& ui) {
            for (int i = 0;; ++i) {
                ui.SetControlText("标签3", std::to_string(i));
            }
        });
        WorkerHandle ender = host->startWorker([busy, round](Ui& ui) {
            // The delay steps through 0, 100, … 1900 µs within each block of 20 rounds (round 7
            // waits 700 µs), which varies where the stop falls among busy's calls.
            std::this_thread::sleep_for(std::chrono::microseconds(100 * (round % 20)));
            ui.EndWorker(busy);
        });
        ASSERT_TRUE(
            pumpUntil([&] { return !host->jobs().running(busy) && !host->jobs().running(ender); }));
    }
}

}  // namespace
}  // namespace quillet
