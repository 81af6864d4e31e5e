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
#include "net/endpoints.h"
#include "search/handlers.h"
#include "ui/qt/window_builder.h"
#include "ui/qt/window_host.h"

namespace {

using namespace quillet;

constexpr int kPages = 10;
constexpr int kRows = kPages * 20;  // the fake answers full pages for any keyword
// The goal for the loaded loop, in ms over the idle loop of the same run.
constexpr double kP99Allowance = 5;
constexpr double kLongestAllowance = 16;

struct Loop {
    double seconds = 0;
    std::vector<double> gapsMs;
    std::vector<double> cpuMs;  // the window thread's CPU time in each gap
};

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Runs the window thread's event loop until done() holds, ticking a 1 ms timer and keeping
// every gap between two ticks.
Loop runUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    double lastCpu = threadCpuMs();
    Loop result;
    result.gapsMs.reserve(8192);
    result.cpuMs.reserve(8192);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double cpu = threadCpuMs();
        result.gapsMs.push_back((now - last) / 1e6);
        result.cpuMs.push_back(cpu - lastCpu);
        last = now;
        lastCpu = cpu;
        if (done()) {
            loop.quit();
        }
    });
    tick.start(1);
    loop.exec();
    result.seconds = clock.nsecsElapsed() / 1e9;
    return result;
}

Loop runTicks(int ticks) {
    return runUntil([n = 0, ticks]() mutable { return ++n > ticks; });
}

// The same loop with nothing else to do, for the given time.
Loop runIdle(double seconds) {
    QElapsedTimer clock;
    clock.start();
    const auto limit = static_cast<qint64>(seconds * 1e9);
    return runUntil([&] { return clock.nsecsElapsed() >= limit; });
}

template <class W>
W* find(QMainWindow* window, const char* name) {
    return window->findChild<W*>(QString::fromUtf8(name));
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct GapStats {
    double median = 0;
    double p99 = 0;
    double longest = 0;
    double cpuInLongest = 0;
    double mostCpu = 0;
};

GapStats gapStats(const Loop& loop) {
    if (loop.gapsMs.empty()) {
        return {};
    }
    std::vector<double> gaps = loop.gapsMs;
    std::sort(gaps.begin(), gaps.end());
    // Nearest rank: the smallest gap that at least 99% of the gaps do not exceed.
    const auto rank = static_cast<std::size_t>(std::ceil(0.99 * double(gaps.size())));
    const auto longest = std::max_element(loop.gapsMs.begin(), loop.gapsMs.end());
    return {gaps[gaps.size() / 2], gaps[std::max<std::size_t>(rank, 1) - 1], *longest,
            loop.cpuMs[std::size_t(longest - loop.gapsMs.begin())],
            *std::max_element(loop.cpuMs.begin(), loop.cpuMs.end())};
}

// Gaps of the loaded runs of one phase and of the idle runs that followed them.
struct Phase {
    explicit Phase(const char* n) : name(n) {}

    const char* name;
    Loop loaded;  // every loaded run's gaps, one after the other
    Loop idle;
    std::vector<double> seconds;
    std::vector<double> loadedLongest;  // per run
    std::vector<double> idleLongest;

    static void append(Loop& all, const Loop& run) {
        all.gapsMs.insert(all.gapsMs.end(), run.gapsMs.begin(), run.gapsMs.end());
        all.cpuMs.insert(all.cpuMs.end(), run.cpuMs.begin(), run.cpuMs.end());
    }

    void add(const Loop& load, const Loop& rest) {
        append(loaded, load);
        append(idle, rest);
        seconds.push_back(load.seconds);
        loadedLongest.push_back(*std::max_element(load.gapsMs.begin(), load.gapsMs.end()));
        idleLongest.push_back(*std::max_element(rest.gapsMs.begin(), rest.gapsMs.end()));
    }

    // Prints the phase; true when the loaded loop met the goal.
    bool report() const {
        const GapStats l = gapStats(loaded);
        const GapStats i = gapStats(idle);
        std::printf("%s: median %.3f s (min %.3f, max %.3f)\n", name, median(seconds),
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
    const auto endpoints = std::filesystem::temp_directory_path() /
                           ("quillet-search-timing-" + std::to_string(::getpid()) + ".txt");
    market.writeEndpointsFile(endpoints);
    setenv("QUILLET_ENDPOINTS", endpoints.c_str(), 1);
    ReloadEndpoints();

    prepareApplicationAttributes();
    QApplication app(argc, argv);
    std::atomic<int> inFlight{kListPagesInFlight};
    EventTable events;
    events.bind("获取", Event::Clicked, [&](Ui& ui) { FillRankingList(ui, inFlight); });
    events.bind("获取2", Event::Clicked, RankFinderHandler);
    WindowHost host(events);
    QMainWindow* window = host.createMainWindow();
    runTicks(50);  // let the window settle
    {
        // The first message box of a process loads its style and icons (about 100 ms here);
        // that is no part of a scan.
        QMessageBox warmUp(QMessageBox::NoIcon, "", "", QMessageBox::Ok, window);
        warmUp.show();
        runTicks(20);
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
    auto settleThenIdle = [&](const Loop& loaded) {
        host.jobs().waitIdle();
        runTicks(20);
        return runIdle(loaded.seconds);
    };

    bool allMet = true;
    double medians[2] = {0, 0};
    for (int mode = 0; mode < 2; ++mode) {
        inFlight = mode == 0 ? 1 : kListPagesInFlight;
        Phase phase(mode == 0 ? "ranking list, 1 in flight" : "ranking list, 4 in flight");
        for (int r = 0; r < runs; ++r) {
            list->clear();
            rankingButton->click();
            const Loop loaded = runUntil(listDone);
            phase.add(loaded, settleThenIdle(loaded));
        }
        allMet = phase.report() && allMet;
        medians[mode] = median(phase.seconds);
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
            const Loop loaded = runUntil([] {
                return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr;
            });
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            box->button(QMessageBox::Ok)->click();
            if (withList) {
                runUntil(listDone);
            }
            phase.add(loaded, settleThenIdle(loaded));
        }
        return phase.report();
    };
    allMet = scan(false) && allMet;
    allMet = scan(true) && allMet;
    std::printf("goal %s\n", allMet ? "met in every phase" : "NOT met in every phase");

    host.shutdown();
    std::filesystem::remove(endpoints);
    return 0;
}
