#pragma once
// Fetches items 0..count-1 with several requests at once and hands the results back strictly in
// order, so a caller can show, count and save them as if they came one by one.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "net/network.h"
#include "net/stop_token.h"

namespace quillet {

template <class T>
class OrderedFetcher {
public:
    using Fetch = std::function<T(std::size_t index)>;

    // inFlight 1 fetches each item inside take(), on the calling thread. More starts that many
    // helper threads at once (never more than there are items); they carry the calling job's
    // stop flag, body budget and network and keep at most twice as many results waiting ahead of
    // the caller. The answer bodies of a waiting result stay charged to the budget until taken.
    OrderedFetcher(std::size_t count, int inFlight, Fetch fetch)
        : count_(count),
          fetch_(std::move(fetch)),
          lookahead_(2 * static_cast<std::size_t>(std::max(inFlight, 1))) {
        const std::size_t helpers =
            std::min<std::size_t>(count_, inFlight > 1 ? static_cast<std::size_t>(inFlight) : 0);
        const std::atomic<bool>* stopFlag = ThreadStopFlag();
        budget_ = ThreadBodyBudget();
        network_ = net::ThreadNetwork();
        for (std::size_t i = 0; i < helpers; ++i) {
            helpers_.emplace_back([this, stopFlag] { run(stopFlag); });
        }
    }

    // Joins the helpers; a transfer still running is finished first (or aborted, once the job
    // is stopped).
    ~OrderedFetcher() {
        {
            std::lock_guard lock(mutex_);
            cancelled_ = true;
        }
        changed_.notify_all();
        for (std::thread& helper : helpers_) {
            helper.join();
        }
        for (const auto& [index, fetched] : ready_) {
            giveBack(fetched.keptBytes);
        }
    }

    OrderedFetcher(const OrderedFetcher&) = delete;
    OrderedFetcher& operator=(const OrderedFetcher&) = delete;

    std::size_t size() const { return count_; }

    // The result of item `index`, taken in order: each index once, ascending. Throws
    // StopRequested once the calling job is stopped; an exception of the fetch is rethrown here.
    T take(std::size_t index) {
        if (helpers_.empty()) {
            return fetch_(index);
        }
        std::unique_lock lock(mutex_);
        auto found = ready_.find(index);
        while (found == ready_.end()) {
            // Helpers wake this on every result; the limit bounds how late a stop is seen while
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
        giveBack(taken.keptBytes);
        if (taken.error) {
            std::rethrow_exception(taken.error);
        }
        if (taken.stopped) {
            throw StopRequested{};
        }
        return std::move(taken.value);
    }

private:
    struct Fetched {
        T value{};
        bool stopped = false;  // the job was stopped while this item was fetched
        std::exception_ptr error;
        std::size_t keptBytes = 0;  // answer bodies still charged to the job's budget
    };

    void giveBack(std::size_t bytes) const {
        if (budget_ != nullptr && bytes > 0) {
            budget_->give(bytes);
        }
    }

    void run(const std::atomic<bool>* stopFlag) {
        SetThreadStopFlag(stopFlag);
        SetThreadBodyBudget(budget_);
        net::SetThreadNetwork(network_);
        while (true) {
            std::size_t index = 0;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] {
                    return cancelled_ || nextToFetch_ >= count_ ||
                           nextToFetch_ < nextToTake_ + lookahead_;
                });
                if (cancelled_ || nextToFetch_ >= count_) {
                    return;
                }
                index = nextToFetch_++;
            }
            Fetched result;
            SetThreadKeptBodyTally(budget_ != nullptr ? &result.keptBytes : nullptr);
            try {
                result.value = fetch_(index);
            } catch (const StopRequested&) {
                result.stopped = true;
            } catch (...) {
                result.error = std::current_exception();
            }
            SetThreadKeptBodyTally(nullptr);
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

    const std::size_t count_;
    const Fetch fetch_;
    const std::size_t lookahead_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::size_t, Fetched> ready_;
    std::size_t nextToFetch_ = 0;
    std::size_t nextToTake_ = 0;
    bool cancelled_ = false;
    BodyBudget* budget_ = nullptr;
    const net::Network* network_ = nullptr;  // the calling job's, which outlives the helpers
    std::vector<std::thread> helpers_;
};

}  // namespace quillet
