/*
 * Hands picture bodies to the caller strictly in list order while helper threads fetch ahead.
 * Helpers claim indices through nextToFetch_ and store results in ready_, keyed by index. They
 * stop claiming once they are lookahead_ past nextToTake_. take waits for its index, advances
 * nextToTake_ and wakes the helpers. With one request in flight no helpers start, and take fetches
 * directly.
 */
#include "media/picture_fetcher.h"

#include <algorithm>
#include <chrono>

#include "net/stop_token.h"

namespace quillet {

PictureFetcher::PictureFetcher(std::vector<std::string> addresses, int inFlight)
    : addresses_(std::move(addresses)),
      lookahead_(2 * static_cast<std::size_t>(std::max(inFlight, 1))) {
    const std::size_t helpers = std::min<std::size_t>(
        addresses_.size(), inFlight > 1 ? static_cast<std::size_t>(inFlight) : 0);
    // The stop flag is read on the constructing thread and handed to each helper, so the helpers
    // see the calling job's stop.
    const std::atomic<bool>* stopFlag = ThreadStopFlag();
    for (std::size_t i = 0; i < helpers; ++i) {
        helpers_.emplace_back([this, stopFlag] { run(stopFlag); });
    }
}

PictureFetcher::~PictureFetcher() {
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    changed_.notify_all();
    for (std::thread& helper : helpers_) {
        helper.join();
    }
}

Bytes PictureFetcher::take(std::size_t index) {
    if (helpers_.empty()) {
        return WebAccessObject(addresses_.at(index));
    }
    std::unique_lock lock(mutex_);
    auto found = ready_.find(index);
    while (found == ready_.end()) {
        // Helpers wake this on every picture; the limit bounds how late a stop is seen while
        // none arrives.
        changed_.wait_for(lock, std::chrono::milliseconds(20));
        ThrowIfStopRequested();
        found = ready_.find(index);
    }
    Fetched taken = std::move(found->second);
    ready_.erase(found);
    nextToTake_ = index + 1;
    lock.unlock();
    changed_.notify_all();
    if (taken.error) {
        std::rethrow_exception(taken.error);
    }
    if (taken.stopped) {
        throw StopRequested{};
    }
    return std::move(taken.body);
}

void PictureFetcher::run(const std::atomic<bool>* stopFlag) {
    SetThreadStopFlag(stopFlag);
    while (true) {
        std::size_t index = 0;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] {
                return cancelled_ || nextToFetch_ >= addresses_.size() ||
                       nextToFetch_ < nextToTake_ + lookahead_;
            });
            if (cancelled_ || nextToFetch_ >= addresses_.size()) {
                return;
            }
            index = nextToFetch_++;
        }
        Fetched result;
        try {
            result.body = WebAccessObject(addresses_[index]);
        } catch (const StopRequested&) {
            result.stopped = true;
        } catch (...) {
            result.error = std::current_exception();
        }
        // A stopped or failed fetch ends this helper. Its result still goes into ready_, so take
        // reports it at that index in order.
        const bool last = result.stopped || result.error;
        {
            std::lock_guard lock(mutex_);
            ready_.emplace(index, std::move(result));
        }
        changed_.notify_all();
        if (last) {
            return;
        }
    }
}

}  // namespace quillet
