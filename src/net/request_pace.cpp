/*
 * Spaces request starts through a multiset of reserved slots guarded by a mutex. reserve picks the
 * next start under the lock, and await sleeps toward that start outside the lock in slices,
 * checking the thread's stop flag on each pass. On a stop, release removes the slot, so later
 * reservations can move up into the gap.
 */
#include "net/request_pace.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <random>
#include <thread>

#include "net/stop_token.h"

namespace quillet::net {

RequestPace::Sources RequestPace::systemSources() {
    // The generator is shared into the lambda, so every copy of the returned Sources draws from
    // the one generator, seeded once per call.
    auto generator = std::make_shared<std::mt19937_64>(std::random_device{}());
    return Sources{
        [] { return Clock::now(); },
        [generator] { return std::uniform_real_distribution<double>(0.0, 1.0)(*generator); },
        [](Clock::duration duration) { std::this_thread::sleep_for(duration); },
    };
}

RequestPace::RequestPace(Sources sources) : sources_(std::move(sources)) {}

RequestPace::Clock::time_point RequestPace::reserve(std::chrono::milliseconds interval) {
    std::lock_guard lock(mutex_);
    const Clock::time_point now = sources_.now();
    // A zero or negative interval returns now and inserts no slot, so it never delays later
    // requests.
    if (interval <= std::chrono::milliseconds::zero()) {
        return now;
    }
    // Of the slots that have come, only the latest still matters.
    while (slots_.size() > 1 && *std::next(slots_.begin()) <= now) {
        slots_.erase(slots_.begin());
    }
    Clock::time_point start = now;
    if (!slots_.empty()) {
        // With interval 1000 ms and a random value of 0.4, extra is 0.2 and the gap is 1200 ms, so
        // a latest slot at 5s gives a start at 6.2s unless now is later.
        const double extra = std::clamp(sources_.random(), 0.0, 1.0) * 0.5;
        const auto gap = std::chrono::duration_cast<Clock::duration>(
            interval + std::chrono::duration<double, std::milli>(interval.count() * extra));
        start = std::max(now, *slots_.rbegin() + gap);
    }
    // Even a start equal to now is kept, so the next reserve is spaced from it.
    slots_.insert(start);
    return start;
}

void RequestPace::release(Clock::time_point start) {
    std::lock_guard lock(mutex_);
    // Only one matching slot is erased, even when several reservations share that time point.
    if (auto found = slots_.find(start); found != slots_.end()) {
        slots_.erase(found);
    }
}

void RequestPace::await(std::chrono::milliseconds interval) {
    if (interval <= std::chrono::milliseconds::zero()) {
        return;
    }
    const Clock::time_point start = reserve(interval);
    while (true) {
        if (StopRequestedOnThisThread()) {
            release(start);
            throw StopRequested{};
        }
        const Clock::time_point now = sources_.now();
        if (now >= start) {
            return;
        }
        // Sleeps are capped at kSlice, so a stop is noticed within about 20 ms even when the start
        // is far off.
        sources_.sleep(std::min<Clock::duration>(start - now, kSlice));
    }
}

}  // namespace quillet::net
