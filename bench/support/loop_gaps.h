#pragma once
// The window thread's loop measured from inside: a 1 ms timer ticks while the loop runs and
// every gap between two ticks is kept, with the thread's CPU time in it. A long gap with little
// CPU time is the machine's own noise (the thread waited for a core), not work.

#include <functional>
#include <vector>

namespace quillet::bench {

struct LoopRun {
    double seconds = 0;
    std::vector<double> gapsMs;
    std::vector<double> cpuMs;  // the window thread's CPU time in each gap
    double longestEndMs = 0;    // when the longest gap ended, from the run's start
};

// Runs the loop until done() holds (checked at every tick).
LoopRun RunLoopUntil(const std::function<bool()>& done);
// Runs the loop for that many ticks.
LoopRun RunLoopTicks(int ticks);
// The same loop with nothing else to do, for the given time.
LoopRun RunIdleLoop(double seconds);
// Appends one run's gaps to another's.
void AppendRun(LoopRun& all, const LoopRun& run);

struct GapStats {
    double median = 0;
    double p99 = 0;  // nearest rank: the smallest gap that at least 99% of the gaps do not exceed
    double longest = 0;
    double cpuInLongest = 0;
    double mostCpu = 0;
};
GapStats StatsOf(const LoopRun& run);

double Median(std::vector<double> values);

// Prints a loaded run's gaps beside an idle run's, and their difference against the goals.
void PrintLoopGaps(const LoopRun& loaded, const LoopRun& idle);

}  // namespace quillet::bench
