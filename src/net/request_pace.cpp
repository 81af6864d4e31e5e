#include "net/request_pace.h"

#include <algorithm>
#include <memory>
#include <random>
#include <thread>

#include "net/stop_token.h"

namespace quillet::net {

RequestPace::Sources RequestPace::SystemSources() {
    auto generator = std::make_shared<std::mt19937_64>(std::random_device{}());
    return Sources{
        [] { return Clock::now(); },
        [generator] { return std::uniform_real_distribution<double>(0.0, 1.0)(*generator); },
        [](Clock::duration duration) { std::this_thread::sleep_for(duration); },
    };
}

RequestPace::RequestPace(Sources sources) : sources_(std::move(sources)) {}

RequestPace::Slot RequestPace::reserve(std::chrono::milliseconds interval) {
    std::lock_guard lock(mutex_);
    const Clock::time_point now = sources_.now();
    if (interval <= std::chrono::milliseconds::zero()) {
        return Slot{now, last_};
    }
    Slot slot{now, last_};
    if (last_) {
        const double extra = std::clamp(sources_.random(), 0.0, 1.0) * 0.5;
        const auto gap = std::chrono::duration_cast<Clock::duration>(
            interval + std::chrono::duration<double, std::milli>(interval.count() * extra));
        slot.start = std::max(now, *last_ + gap);
    }
    last_ = slot.start;
    return slot;
}

void RequestPace::release(const Slot& slot) {
    std::lock_guard lock(mutex_);
    if (last_ == slot.start) {
        last_ = slot.previous;
    }
}

void RequestPace::await(std::chrono::milliseconds interval) {
    if (interval <= std::chrono::milliseconds::zero()) {
        return;
    }
    const Slot slot = reserve(interval);
    while (true) {
        if (StopRequestedOnThisThread()) {
            release(slot);
            throw StopRequested{};
        }
        const Clock::time_point now = sources_.now();
        if (now >= slot.start) {
            return;
        }
        sources_.sleep(std::min<Clock::duration>(slot.start - now, kSlice));
    }
}

}  // namespace quillet::net
