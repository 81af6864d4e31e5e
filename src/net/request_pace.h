#pragma once
// Spacing of request starts: each request reserves the next start slot under a lock, then
// waits for it outside the lock, so requests of any number of threads start one at a time,
// at least the interval apart, in the order they asked.

#include <chrono>
#include <functional>
#include <mutex>
#include <set>

namespace quillet::net {

class RequestPace {
public:
    using Clock = std::chrono::steady_clock;

    // What the pace reads and does, replaceable so that tests need not wait.
    struct Sources {
        std::function<Clock::time_point()> now;
        std::function<double()> random;  // uniform in [0, 1); called under the lock
        std::function<void(Clock::duration)> sleep;
    };

    // How long one sleep of a wait lasts at most: a stop ends the wait within this.
    static constexpr std::chrono::milliseconds kSlice{20};

    // The steady clock, a randomly seeded generator and real sleeps.
    static Sources systemSources();

    explicit RequestPace(Sources sources = systemSources());

    // The next start: the interval and a random extra of up to half the interval after the
    // latest slot, or now when that has passed already. interval 0 gives now and reserves
    // nothing.
    Clock::time_point reserve(std::chrono::milliseconds interval);
    // Gives back a slot whose request will not start (its job was stopped). The slots after it
    // keep their places; only new ones may move up.
    void release(Clock::time_point start);
    // Reserves a slot and sleeps until it in slices of kSlice. Throws StopRequested, giving the
    // slot back, once the calling thread's job is asked to stop.
    void await(std::chrono::milliseconds interval);

private:
    Sources sources_;
    std::mutex mutex_;
    // The slots not given back that lie ahead, and the latest one that has come.
    std::multiset<Clock::time_point> slots_;
};

}  // namespace quillet::net
