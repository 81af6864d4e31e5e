// Times the search tab through the real window (offscreen) against the fake marketplace with
// 300 ms of latency per search page:
//   1. wall time of a 10-page ranking list, one page after the other and with the pages
//      fetched ahead, and their ratio;
//   2. how the window thread's event loop keeps up while the list fills, during a 10-page
//      rank finder scan, and during the scan while a ranking list fills at the same time.
// The loop is measured as the gaps between ticks of a 1 ms timer on the window thread. This
// VM's own noise shows as gaps of tens of ms in a loop with nothing to do, so each loaded run
// is followed by an idle run of the same loop for the same time, and the two are reported side
// by side: median, 99th percentile and longest gap, and their differences. Beside them stands
// the window thread's own CPU time: in the longest gap, and the most it spent in any one gap. A
// long gap with little CPU time was the thread waiting for a core, not doing work.
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fake-marketplace/fake_marketplace.h"
#include "loop_gaps.h"
#include "market_endpoints.h"
#include "search/handlers.h"
#include "ui/qt/window_builder.h"
#include "ui/qt/window_host.h"

namespace {

using namespace quillet;
using namespace quillet::bench;

constexpr int kPages = 10;
constexpr int kRows = kPages * 20;  // the fake answers full pages for any keyword
// The goal for the loaded loop, in ms over the idle loop of the same run.
constexpr double kP99Allowance = 5;
constexpr double kLongestAllowance = 16;

template <class W>
W* find(QMainWindow* window, const char* name) {
    return window->findChild<W*>(QString::fromUtf8(name));
}

// Gaps of the loaded runs of one phase and of the idle runs that followed them.
struct Phase {
    explicit Phase(const char* n) : name(n) {}

    const char* name;
    LoopRun loaded;  // every loaded run's gaps, one after the other
    LoopRun idle;
    std::vector<double> seconds;
    std::vector<double> loadedLongest;  // per run
    std::vector<double> idleLongest;

    void add(const LoopRun& load, const LoopRun& rest) {
        AppendRun(loaded, load);
        AppendRun(idle, rest);
        seconds.push_back(load.seconds);
        loadedLongest.push_back(*std::max_element(load.gapsMs.begin(), load.gapsMs.end()));
        idleLongest.push_back(*std::max_element(rest.gapsMs.begin(), rest.gapsMs.end()));
    }

    // Prints the phase; true when the loaded loop met the goal.
    bool report() const {
        const GapStats l = StatsOf(loaded);
        const GapStats i = StatsOf(idle);
        std::printf("%s: median %.3f s (min %.3f, max %.3f)\n", name, Median(seconds),
                    *std::min_element(seconds.begin(), seconds.end()),
                    *std::max_element(seconds.begin(), seconds.end()));
        std::printf(
            "  loop gaps, ms     median    p99  longest | cpu in longest, most cpu  "
            "(%zu / %zu ticks)\n",
            loaded.gapsMs.size(), idle.gapsMs.size());
        std::printf("    loaded          %6.2f %6.2f %8.2f | %6.2f %6.2f\n", l.median, l.p99,
                    l.longest, l.cpuInLongest, l.mostCpu);
        std::printf("    idle            %6.2f %6.2f %8.2f | %6.2f %6.2f\n", i.median, i.p99,
                    i.longest, i.cpuInLongest, i.mostCpu);
        const bool met =
            l.p99 - i.p99 <= kP99Allowance && l.longest - i.longest <= kLongestAllowance;
        std::printf("    difference      %+6.2f %+6.2f %+8.2f   %s\n", l.median - i.median,
                    l.p99 - i.p99, l.longest - i.longest, met ? "within goal" : "OVER GOAL");
        std::printf("  longest gap per run, loaded/idle:");
        for (std::size_t r = 0; r < loadedLongest.size(); ++r) {
            std::printf(" %.1f/%.1f", loadedLongest[r], idleLongest[r]);
        }
        std::printf("\n");
        return met;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    fake::FakeMarketplace market;
    market.setLatency(fake::kMobileSearch, std::chrono::milliseconds(300));
    const bench::MarketEndpoints endpoints(market, "search-timing");

    prepareApplicationAttributes();
    QApplication app(argc, argv);
    std::atomic<int> inFlight{kListPagesInFlight};
    EventTable events;
    events.bind("获取", Event::Clicked, [&](Ui& ui) { FillRankingList(ui, inFlight); });
    events.bind("获取2", Event::Clicked, RankFinderHandler);
    WindowHost host(events);
    QMainWindow* window = host.createMainWindow();
    RunLoopTicks(50);  // let the window settle
    {
        // The first message box of a process loads its style and icons (about 100 ms here);
        // that is no part of a scan.
        QMessageBox warmUp(QMessageBox::NoIcon, "", "", QMessageBox::Ok, window);
        warmUp.show();
        RunLoopTicks(20);
    }

    auto* list = find<QTreeWidget>(window, "超级列表框_排名");
    // Every row is there and painting is no longer held: the last rows' paint is part of the
    // loaded run.
    auto listDone = [&] {
        return list->topLevelItemCount() == kRows &&
               !list->topLevelItem(kRows - 1)->text(9).isEmpty() && list->updatesEnabled();
    };
    find<QLineEdit>(window, "编辑框_关键词")->setText(QString::fromUtf8("连衣裙"));
    find<QLineEdit>(window, "编辑框_页数")->setText(QString::number(kPages));
    find<QLineEdit>(window, "编辑框_关键词pm")->setText(QString::fromUtf8("连衣裙"));
    find<QLineEdit>(window, "编辑框_id")->setText("0");  // never found: all 10 pages
    auto* rankingButton = find<QPushButton>(window, "获取");
    auto* finderButton = find<QPushButton>(window, "获取2");

    std::printf("search-timing: %d pages, 300 ms latency per page, %d runs each\n", kPages, runs);
    std::printf("goal: loaded p99 within %.0f ms and longest within %.0f ms of idle\n",
                kP99Allowance, kLongestAllowance);

    // Ends a loaded run: nothing of it is left running or waiting to be painted, then the idle
    // loop runs as long as the loaded one did.
    auto settleThenIdle = [&](const LoopRun& loaded) {
        host.jobs().waitIdle();
        RunLoopTicks(20);
        return RunIdleLoop(loaded.seconds);
    };

    bool allMet = true;
    double medians[2] = {0, 0};
    for (int mode = 0; mode < 2; ++mode) {
        inFlight = mode == 0 ? 1 : kListPagesInFlight;
        Phase phase(mode == 0 ? "ranking list, 1 in flight" : "ranking list, 4 in flight");
        for (int r = 0; r < runs; ++r) {
            list->clear();
            rankingButton->click();
            const LoopRun loaded = RunLoopUntil(listDone);
            phase.add(loaded, settleThenIdle(loaded));
        }
        allMet = phase.report() && allMet;
        medians[mode] = Median(phase.seconds);
    }
    std::printf("ranking list speed-up: %.2fx\n", medians[0] / medians[1]);

    auto scan = [&](bool withList) {
        inFlight = kListPagesInFlight;
        Phase phase(withList ? "rank finder scan while the ranking list fills"
                             : "rank finder scan alone");
        for (int r = 0; r < runs; ++r) {
            list->clear();
            finderButton->click();
            if (withList) {
                rankingButton->click();
            }
            const LoopRun loaded = RunLoopUntil([] {
                return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr;
            });
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            box->button(QMessageBox::Ok)->click();
            if (withList) {
                RunLoopUntil(listDone);
            }
            phase.add(loaded, settleThenIdle(loaded));
        }
        return phase.report();
    };
    allMet = scan(false) && allMet;
    allMet = scan(true) && allMet;
    std::printf("goal %s\n", allMet ? "met in every phase" : "NOT met in every phase");

    host.shutdown();
    return 0;
}
