// Times the two lookups through the real window (offscreen) with the real web engine against
// the fake marketplace's lookup service:
//   1. the first lookup's total time (web engine start, page load, the three-second wait, the
//      post) and each later lookup's;
//   2. the window thread's loop gaps during the lookups beside those of the idle loop in the
//      same run (median, 99th percentile and longest gap of both).
// A gap is the time between two ticks of a 1 ms timer on the window thread.
//   lookup-timing [later lookups]
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/event_bindings.h"
#include "fake-marketplace/fake_marketplace.h"
#include "lookup/controls.h"
#include "loop_gaps.h"
#include "market_endpoints.h"
#include "ui/qt/window_builder.h"
#include "ui/qt/window_host.h"

namespace {

using namespace quillet;
using namespace quillet::bench;

void printGaps(const char* what, const LoopRun& run) {
    const GapStats stats = StatsOf(run);
    std::printf("%s: %zu gaps, median %.2f ms, 99th percentile %.2f ms, longest %.2f ms\n", what,
                run.gapsMs.size(), stats.median, stats.p99, stats.longest);
}

}  // namespace

int main(int argc, char** argv) {
    const int later = argc > 1 ? std::max(1, std::atoi(argv[1])) : 6;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    fake::FakeMarketplace market;
    const bench::MarketEndpoints endpoints(market, "lookup-timing", true);

    prepareApplicationAttributes();
    QApplication app(argc, argv);
    const EventTable events = BuildEventTable();
    WindowHost host(events);
    QMainWindow* window = host.createMainWindow();
    RunLoopUntil([&] { return host.started(); });
    RunLoopUntil([n = 0]() mutable { return ++n > 200; });  // let the window settle

    const auto label = [&](const char* name) {
        return window->findChild<QLabel*>(QString::fromUtf8(name));
    };
    window->findChild<QLineEdit*>(QString::fromUtf8(kAccountBox))->setText("verdict-safe");
    window->findChild<QLineEdit*>(QString::fromUtf8(kItemIdBox))->setText("1000000000013");

    // One lookup: the last label it writes is cleared first, so its text marks the end.
    const auto lookup = [&](bool report) {
        QLabel* last = label(report ? kLabelVerdict : kLabelDelisted);
        last->setText("-");
        window->findChild<QPushButton*>(QString::fromUtf8(report ? kReportButton : kShelfButton))
            ->click();
        LoopRun loop = RunLoopUntil([&] { return last->text() != "-"; });
        host.jobs().waitIdle();
        return loop;
    };

    const LoopRun idle = RunLoopUntil([clock = QElapsedTimer(), started = false]() mutable {
        if (!started) {
            clock.start();
            started = true;
        }
        return clock.elapsed() >= 5000;
    });

    LoopRun busy;
    const LoopRun first = lookup(true);
    AppendRun(busy, first);
    std::printf("lookup-timing: fake lookup service on loopback, real web engine, offscreen\n");
    std::printf(
        "first lookup (reputation report, web engine start included): %.3f s, longest gap %.2f "
        "ms\n",
        first.seconds, *std::max_element(first.gapsMs.begin(), first.gapsMs.end()));
    std::vector<double> laterTimes;
    LoopRun laterLoops;
    for (int i = 0; i < later; ++i) {
        const bool report = i % 2 == 1;
        const LoopRun loop = lookup(report);
        laterTimes.push_back(loop.seconds);
        AppendRun(busy, loop);
        AppendRun(laterLoops, loop);
        std::printf("later lookup %d (%s): %.3f s, longest gap %.2f ms\n", i + 1,
                    report ? "reputation report" : "listing times", loop.seconds,
                    *std::max_element(loop.gapsMs.begin(), loop.gapsMs.end()));
    }
    std::printf("later lookups: median %.3f s, longest %.3f s\n", Median(laterTimes),
                *std::max_element(laterTimes.begin(), laterTimes.end()));
    printGaps("idle loop (5 s)", idle);
    printGaps("loop during all lookups", busy);
    printGaps("loop during the later lookups", laterLoops);

    host.shutdown();
    return 0;
}
