// Times the two lookups through the real window (offscreen) with the real web engine against
// the fake marketplace's lookup service:
//   1. the first lookup's total time (web engine start, page load, the three-second wait, the
//      post) and each later lookup's;
//   2. the window thread's loop gaps during the lookups beside those of the idle loop in the
//      same run (median, 99th percentile and longest gap of both).
// A gap is the time between two ticks of a 1 ms timer on the window thread.
// With --warm-up the hidden browser box starts its engine after the idle loop and before the
// first lookup, as the program can do once the window is idle; the warm-up's own gaps are shown
// beside the same idle loop. The resident memory (VmRSS) is shown after start-up, after the
// warm-up and after the lookups, for the program and for the engine's own processes.
//   lookup-timing [later lookups] [--warm-up]
#include <time.h>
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
#include <cstring>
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
#include "ui/qt/browser_box.h"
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

// The first lookup's longest gaps in the order they happened, each with the window thread's CPU
// time in it and when it ended (from the lookup's start and on the monotonic clock, to match
// against a trace of the engine's start).
void printLongestGaps(const LoopRun& run, double startMonoMs) {
    std::vector<std::size_t> order(run.gapsMs.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    const std::size_t shown = std::min<std::size_t>(6, order.size());
    std::partial_sort(order.begin(), order.begin() + long(shown), order.end(),
                      [&](std::size_t a, std::size_t b) { return run.gapsMs[a] > run.gapsMs[b]; });
    order.resize(shown);
    std::sort(order.begin(), order.end());
    double end = 0;
    std::size_t next = 0;
    for (std::size_t i = 0; i < run.gapsMs.size() && next < order.size(); ++i) {
        end += run.gapsMs[i];
        if (i == order[next]) {
            std::printf("  gap %7.2f ms (window thread CPU %6.2f ms), ended at +%.1f ms (%.1f)\n",
                        run.gapsMs[i], run.cpuMs[i], end, startMonoMs + end);
            ++next;
        }
    }
}

double statusMb(const std::string& file, const char* key) {
    std::ifstream status(file);
    std::string line;
    const std::size_t length = std::strlen(key);
    while (std::getline(status, line)) {
        if (line.compare(0, length, key) == 0) {
            return std::atof(line.c_str() + length) / 1024.0;
        }
    }
    return 0;
}

// The program's resident memory, and that of the web engine's processes (its descendants): their
// resident sizes count shared pages once per process, their proportional sizes share them out.
void printMemory(const char* when) {
    std::vector<long> family{long(getpid())};
    for (std::size_t i = 0; i < family.size(); ++i) {
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos) {
                continue;
            }
            std::ifstream stat(entry.path() / "stat");
            std::string text((std::istreambuf_iterator<char>(stat)), {});
            const std::size_t close = text.rfind(')');
            if (close == std::string::npos) {
                continue;
            }
            char state = 0;
            long parent = 0;
            if (std::sscanf(text.c_str() + close + 1, " %c %ld", &state, &parent) == 2 &&
                parent == family[i]) {
                family.push_back(std::atol(name.c_str()));
            }
        }
    }
    double childRss = 0;
    double childPss = 0;
    for (std::size_t i = 1; i < family.size(); ++i) {
        const std::string dir = "/proc/" + std::to_string(family[i]);
        childRss += statusMb(dir + "/status", "VmRSS:");
        childPss += statusMb(dir + "/smaps_rollup", "Pss:");
    }
    std::printf(
        "memory %s: program VmRSS %.1f MB (Pss %.1f MB); %zu engine processes VmRSS %.1f MB "
        "(Pss %.1f MB)\n",
        when, statusMb("/proc/self/status", "VmRSS:"), statusMb("/proc/self/smaps_rollup", "Pss:"),
        family.size() - 1, childRss, childPss);
}

}  // namespace

int main(int argc, char** argv) {
    // [LATER] [--warm-up], in either order.
    int later = 6;
    bool warmUp = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--warm-up") {
            warmUp = true;
        } else {
            later = std::max(1, std::atoi(argv[i]));
        }
    }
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

    printMemory("after start-up idle");
    if (warmUp) {
        auto* box = window->findChild<BrowserBox*>(QString::fromUtf8(kBrowserBox));
        timespec warmStart{};
        clock_gettime(CLOCK_MONOTONIC, &warmStart);
        box->warmUp();
        const LoopRun warm = RunLoopUntil([&] { return box->engineSettled(); });
        std::printf("warm-up (engine started and view prepared in the background): %.3f s\n",
                    warm.seconds);
        PrintLoopGaps(warm, idle);
        printLongestGaps(warm, double(warmStart.tv_sec) * 1e3 + double(warmStart.tv_nsec) / 1e6);
        const LoopRun after = RunIdleLoop(3);
        std::printf("the 3 s after the warm-up:\n");
        PrintLoopGaps(after, idle);
        printMemory("3 s after the warm-up");
    }

    LoopRun busy;
    timespec firstStart{};
    clock_gettime(CLOCK_MONOTONIC, &firstStart);
    const LoopRun first = lookup(true);
    AppendRun(busy, first);
    std::printf("lookup-timing: fake lookup service on loopback, real web engine, offscreen\n");
    std::printf(
        "first lookup (reputation report, web engine start included): %.3f s, longest gap %.2f "
        "ms\n",
        first.seconds, *std::max_element(first.gapsMs.begin(), first.gapsMs.end()));
    std::printf("first lookup against the idle loop of this run:\n");
    PrintLoopGaps(first, idle);
    printLongestGaps(first, double(firstStart.tv_sec) * 1e3 + double(firstStart.tv_nsec) / 1e6);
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
    printMemory("after the lookups");

    host.shutdown();
    return 0;
}
