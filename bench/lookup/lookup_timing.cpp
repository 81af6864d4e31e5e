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
#include "net/endpoints.h"
#include "ui/qt/window_builder.h"
#include "ui/qt/window_host.h"

namespace {

using namespace quillet;

struct Loop {
    double seconds = 0;
    std::vector<double> gapsMs;
};

// Runs the window thread's event loop until done() holds, ticking a 1 ms timer.
Loop runUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    Loop result;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        result.gapsMs.push_back((now - last) / 1e6);
        last = now;
        if (done()) {
            loop.quit();
        }
    });
    tick.start(1);
    loop.exec();
    result.seconds = clock.nsecsElapsed() / 1e9;
    return result;
}

double quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

void printGaps(const char* what, const std::vector<double>& gaps) {
    std::printf("%s: %zu gaps, median %.2f ms, 99th percentile %.2f ms, longest %.2f ms\n", what,
                gaps.size(), quantile(gaps, 0.5), quantile(gaps, 0.99),
                *std::max_element(gaps.begin(), gaps.end()));
}

}  // namespace

int main(int argc, char** argv) {
    const int later = argc > 1 ? std::max(1, std::atoi(argv[1])) : 6;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    fake::FakeMarketplace market;
    const auto folder = std::filesystem::temp_directory_path() /
                        ("quillet-lookup-timing-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    market.writeEndpointsFile(folder / "endpoints.txt");
    std::ofstream(folder / "ca.pem") << market.certificatePem();
    setenv("QUILLET_ENDPOINTS", (folder / "endpoints.txt").c_str(), 1);
    setenv("QUILLET_CA_FILE", (folder / "ca.pem").c_str(), 1);
    ReloadEndpoints();

    prepareApplicationAttributes();
    QApplication app(argc, argv);
    const EventTable events = BuildEventTable();
    WindowHost host(events);
    QMainWindow* window = host.createMainWindow();
    runUntil([&] { return host.started(); });
    runUntil([n = 0]() mutable { return ++n > 200; });  // let the window settle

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
        Loop loop = runUntil([&] { return last->text() != "-"; });
        host.jobs().waitIdle();
        return loop;
    };

    const Loop idle = runUntil([clock = QElapsedTimer(), started = false]() mutable {
        if (!started) {
            clock.start();
            started = true;
        }
        return clock.elapsed() >= 5000;
    });

    std::vector<double> busyGaps;
    const Loop first = lookup(true);
    busyGaps.insert(busyGaps.end(), first.gapsMs.begin(), first.gapsMs.end());
    std::printf("lookup-timing: fake lookup service on loopback, real web engine, offscreen\n");
    std::printf(
        "first lookup (reputation report, web engine start included): %.3f s, longest gap %.2f "
        "ms\n",
        first.seconds, *std::max_element(first.gapsMs.begin(), first.gapsMs.end()));
    std::vector<double> laterTimes;
    std::vector<double> laterGaps;
    for (int i = 0; i < later; ++i) {
        const bool report = i % 2 == 1;
        const Loop loop = lookup(report);
        laterTimes.push_back(loop.seconds);
        busyGaps.insert(busyGaps.end(), loop.gapsMs.begin(), loop.gapsMs.end());
        laterGaps.insert(laterGaps.end(), loop.gapsMs.begin(), loop.gapsMs.end());
        std::printf("later lookup %d (%s): %.3f s, longest gap %.2f ms\n", i + 1,
                    report ? "reputation report" : "listing times", loop.seconds,
                    *std::max_element(loop.gapsMs.begin(), loop.gapsMs.end()));
    }
    std::printf("later lookups: median %.3f s, longest %.3f s\n", quantile(laterTimes, 0.5),
                *std::max_element(laterTimes.begin(), laterTimes.end()));
    printGaps("idle loop (5 s)", idle.gapsMs);
    printGaps("loop during all lookups", busyGaps);
    printGaps("loop during the later lookups", laterGaps);

    host.shutdown();
    std::filesystem::remove_all(folder);
    return 0;
}
