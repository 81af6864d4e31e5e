#pragma once
// Spacing of request starts: each request reserves the next start slot under a lock, then
// waits for it outside the lock, so requests of any number of threads start one at a time,
// at least the interval apart, in the order they asked.

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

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

    struct Slot {
        Clock::time_point start;
        std::optional<Clock::time_point> previous;  // the slot reserved before this one
    };

    // How long one sleep of a wait lasts at most: a stop ends the wait within this.
    static constexpr std::chrono::milliseconds kSlice{20};

    // The steady clock, a randomly seeded generator and real sleeps.
    static Sources SystemSources();

    explicit RequestPace(Sources sources = SystemSources());

    // The next start: the interval and a random extra of up to half the interval after the
    // previous slot, or now when that has passed already. interval 0 gives now and reserves
    // nothing.
    Slot reserve(std::chrono::milliseconds interval);
    // Gives back a slot whose request never started, when no later slot has been reserved
    // since (a later one keeps its place; the gap it leaves is merely longer).
    void release(const Slot& slot);
    // Reserves a slot and sleeps until it in slices of kSlice. Throws StopRequested, giving the
    // slot back, once the calling thread's job is asked to stop.
    void await(std::chrono::milliseconds interval);

private:
    Sources sources_;
    std::mutex mutex_;
    std::optional<Clock::time_point> last_;
};

}  // namespace quillet::net
