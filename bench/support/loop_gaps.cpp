/*
 * Measures how promptly a Qt event loop serves a precise 1 ms timer. RunLoopUntil runs its own
 * QEventLoop, and at each tick it records the wall-clock gap since the last tick and this thread's
 * CPU time in that gap, then stops once the caller's predicate holds. Runs can be pooled with
 * AppendRun, and StatsOf reduces a run for PrintLoopGaps.
 */
#include "loop_gaps.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace quillet::bench {

namespace {

// Counts the calling thread's CPU time only, in milliseconds: 1 s plus 2,500,000 ns gives 1002.5.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

}  // namespace

LoopRun RunLoopUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    double lastCpu = threadCpuMs();
    double longest = 0;
    LoopRun result;
    result.gapsMs.reserve(16384);
    result.cpuMs.reserve(16384);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double cpu = threadCpuMs();
        const double gap = double(now - last) / 1e6;
        result.gapsMs.push_back(gap);
        result.cpuMs.push_back(cpu - lastCpu);
        // Using >= means the latest of several equal gaps sets longestEndMs, which is measured
        // from the start of this call's clock.
        if (gap >= longest) {
            longest = gap;
            result.longestEndMs = double(now) / 1e6;
        }
        last = now;
        lastCpu = cpu;
        // done() runs after the tick is recorded, so the gap that ends the run is kept as well.
        if (done()) {
            loop.quit();
        }
    });
    tick.start(1);
    loop.exec();
    result.seconds = double(clock.nsecsElapsed()) / 1e9;
    return result;
}

LoopRun RunLoopTicks(int ticks) {
    // The lambda's n counts calls. With ticks = 3, the fourth tick makes ++n reach 4 and quits, so
    // four gaps are recorded.
    return RunLoopUntil([n = 0, ticks]() mutable { return ++n > ticks; });
}

LoopRun RunIdleLoop(double seconds) {
    QElapsedTimer clock;
    clock.start();
    const auto limit = static_cast<qint64>(seconds * 1e9);
    return RunLoopUntil([&] { return clock.nsecsElapsed() >= limit; });
}

void AppendRun(LoopRun& all, const LoopRun& run) {
    all.gapsMs.insert(all.gapsMs.end(), run.gapsMs.begin(), run.gapsMs.end());
    all.cpuMs.insert(all.cpuMs.end(), run.cpuMs.begin(), run.cpuMs.end());
    all.seconds += run.seconds;
}

GapStats StatsOf(const LoopRun& run) {
    if (run.gapsMs.empty()) {
        return {};
    }
    std::vector<double> gaps = run.gapsMs;
    std::sort(gaps.begin(), gaps.end());
    // Nearest rank: 250 gaps give ceil(247.5) = 248, so p99 is gaps[247].
    const auto rank = static_cast<std::size_t>(std::ceil(0.99 * double(gaps.size())));
    const auto longest = std::max_element(run.gapsMs.begin(), run.gapsMs.end());
    // For an even count the median is the upper middle value, so 4 gaps give index 2. cpuInLongest
    // takes the CPU time at the index of the first longest gap in tick order.
    return {gaps[gaps.size() / 2], gaps[std::max<std::size_t>(rank, 1) - 1], *longest,
            run.cpuMs[std::size_t(longest - run.gapsMs.begin())],
            *std::max_element(run.cpuMs.begin(), run.cpuMs.end())};
}

double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void PrintLoopGaps(const LoopRun& loaded, const LoopRun& idle) {
    const GapStats l = StatsOf(loaded);
    const GapStats i = StatsOf(idle);
    std::printf(
        "  loop gaps loaded: median %.2f ms, p99 %.2f ms, longest %.2f ms (%zu ticks)\n"
        "  loop gaps idle:   median %.2f ms, p99 %.2f ms, longest %.2f ms (%zu ticks)\n"
        "  loaded - idle:    p99 %+.2f ms (goal <= 5), longest %+.2f ms (goal <= 16)\n",
        l.median, l.p99, l.longest, loaded.gapsMs.size(), i.median, i.p99, i.longest,
        idle.gapsMs.size(), l.p99 - i.p99, l.longest - i.longest);
}

}  // namespace quillet::bench
