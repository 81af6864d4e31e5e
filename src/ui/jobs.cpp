/*
 * Runs each job on a thread of its own and lets it be stopped from outside: JobState pairs an
 * atomic stop flag with a mutex and condition variable, so its sleeps and waits wake at once on
 * requestStop and then throw StopRequested. JobRunner keeps one Entry per handle under its mutex.
 * A job's thread marks its entry finished, and the next start hands those threads to the reaper
 * thread to join, so the starting thread never blocks on a join. stopAll closes the runner, stops
 * and joins every job thread, then ends the reaper; the destructor calls it.
 */
#include "ui/jobs.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <vector>

namespace quillet {

namespace {
// Set by the job's own thread when it begins and cleared before onFinished runs, so CurrentJob is
// null inside onFinished as well as on threads that are not jobs.
thread_local JobState* currentJob = nullptr;
}

JobState* CurrentJob() {
    return currentJob;
}

void JobState::requestStop() {
    {
        // Storing under the mutex means a waiter that has just tested its predicate under the same
        // lock cannot miss the notify that follows.
        std::lock_guard lock(mutex_);
        stop_.store(true, std::memory_order_release);
    }
    wake_.notify_all();
}

void JobState::check() const {
    if (stopRequested()) {
        throw StopRequested{};
    }
}

void JobState::sleepFor(int milliseconds) {
    std::unique_lock lock(mutex_);
    // A negative length counts as zero, so the wait only tests the flag. After the unlock, check
    // throws when a stop woke the wait and returns normally when the time ran out.
    wake_.wait_for(lock, std::chrono::milliseconds(milliseconds > 0 ? milliseconds : 0),
                   [this] { return stopRequested(); });
    lock.unlock();
    check();
}

void JobState::waitUntil(const std::function<bool()>& ready) {
    std::unique_lock lock(mutex_);
    // ready() runs with this job's mutex held, so it must not call notify() or anything else that
    // takes that mutex.
    wake_.wait(lock, [&] { return stopRequested() || ready(); });
    lock.unlock();
    check();
}

void JobState::notify() {
    // Taking the lock orders the change that ready() reads before the waiter's check.
    { std::lock_guard lock(mutex_); }
    wake_.notify_all();
}

JobRunner::JobRunner(net::Network network)
    : network_(std::move(network)), reaper_([this] { reap(); }) {}

JobRunner::~JobRunner() {
    stopAll();
}

void JobRunner::reap() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Finished threads are taken out in batches and joined with the lock released, so start
        // and finishing jobs, which both take the lock, are not held up by a join.
        reaperWake_.wait(lock, [this] { return !finished_.empty() || reaperDone_; });
        std::vector<std::thread> threads = std::move(finished_);
        finished_.clear();
        // Even after reaperDone_ is set, a queued batch is joined first; only an empty batch ends
        // the reaper.
        if (threads.empty() && reaperDone_) {
            return;
        }
        lock.unlock();
        for (auto& thread : threads) {
            thread.join();
        }
        lock.lock();
    }
}

WorkerHandle JobRunner::start(JobState::Kind kind, std::function<void(JobState&)> routine,
                              std::function<void()> onFinished, std::string label) {
    std::lock_guard lock(mutex_);
    if (closed_) {
        // Handles count from 1, so 0 always means a refused start.
        return 0;
    }
    // Entries of finished jobs are dropped here. With jobs 1 and 3 finished and 2 running, only 2
    // stays, and the threads of 1 and 3 go to the reaper.
    reapFinishedLocked();
    WorkerHandle handle = nextHandle_++;
    auto state = std::make_shared<JobState>(kind);
    // mutex_ stays held until start returns, and the thread must take it to mark itself finished,
    // so it cannot do so before entry.thread is set.
    Entry& entry = jobs_[handle];
    entry.state = state;
    entry.thread = std::thread([this, handle, state, routine = std::move(routine),
                                onFinished = std::move(onFinished), label = std::move(label)] {
        // The thread holds its own shared_ptr, so the JobState outlives the erasing of its entry.
        currentJob = state.get();
        SetThreadStopFlag(&state->stopFlag());  // transfers of this job abort on its stop
        BodyBudget bodies;  // the answer bodies this job holds at once share one limit
        SetThreadBodyBudget(&bodies);
        net::SetThreadNetwork(&network_);  // the job's requests go out on the program's network
        try {
            routine(*state);
        } catch (const StopRequested&) {
            // The job was stopped; unwinding is all that is left to do.
        } catch (const std::exception& e) {
            std::fprintf(stderr, "quillet: %s ended by an exception: %s\n", label.c_str(),
                         e.what());
        } catch (...) {
            std::fprintf(stderr, "quillet: %s ended by an exception\n", label.c_str());
        }
        currentJob = nullptr;
        SetThreadStopFlag(nullptr);
        SetThreadBodyBudget(nullptr);
        net::SetThreadNetwork(nullptr);
        if (onFinished) {
            try {
                onFinished();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "quillet: %s: %s\n", label.c_str(), e.what());
            }
        }
        {
            std::lock_guard lock(mutex_);
            jobs_[handle].finished = true;
        }
        idle_.notify_all();
    });
    return handle;
}

void JobRunner::stop(WorkerHandle handle) {
    std::lock_guard lock(mutex_);
    auto it = jobs_.find(handle);
    if (it != jobs_.end()) {
        // This only sets the flag; the job ends at its next check, sleep or wait, and may still be
        // running when this returns.
        it->second.state->requestStop();
    }
}

bool JobRunner::running(WorkerHandle handle) const {
    std::lock_guard lock(mutex_);
    auto it = jobs_.find(handle);
    // A handle whose entry was reaped counts as not running, as an unknown one does.
    return it != jobs_.end() && !it->second.finished;
}

void JobRunner::requestStopAll() {
    std::lock_guard lock(mutex_);
    // Threads go on running and stay in jobs_; the destructor's stopAll still joins them.
    closed_ = true;
    for (auto& [handle, entry] : jobs_) {
        entry.state->requestStop();
    }
}

void JobRunner::stopAll() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        for (auto& [handle, entry] : jobs_) {
            entry.state->requestStop();
        }
    }
    // Threads finishing now still take the lock to mark themselves, so join outside it.
    for (;;) {
        std::thread thread;
        {
            std::lock_guard lock(mutex_);
            for (auto& [handle, entry] : jobs_) {
                if (entry.thread.joinable()) {
                    thread = std::move(entry.thread);
                    break;
                }
            }
        }
        if (!thread.joinable()) {
            break;
        }
        thread.join();
    }
    {
        std::lock_guard lock(mutex_);
        jobs_.clear();
        // Every job thread is joined by now; reaperDone_ lets the reaper join what is still queued
        // and return.
        reaperDone_ = true;
    }
    reaperWake_.notify_all();
    if (reaper_.joinable()) {
        reaper_.join();
    }
}

void JobRunner::waitIdle() {
    std::unique_lock lock(mutex_);
    // Each finishing job notifies idle_; entries removed by reaping were finished ones, so they
    // never hold this wait up.
    idle_.wait(lock, [this] {
        for (auto& [handle, entry] : jobs_) {
            if (!entry.finished) {
                return false;
            }
        }
        return true;
    });
}

bool JobRunner::idle() const {
    std::lock_guard lock(mutex_);
    for (const auto& [handle, entry] : jobs_) {
        if (!entry.finished) {
            return false;
        }
    }
    return true;
}

void JobRunner::reapFinishedLocked() {
    bool any = false;
    for (auto it = jobs_.begin(); it != jobs_.end();) {
        if (it->second.finished) {
            if (it->second.thread.joinable()) {
                // The thread may still be running its last lines, such as the notify, so it is
                // joined by the reaper and not here under the lock.
                finished_.push_back(std::move(it->second.thread));
                any = true;
            }
            it = jobs_.erase(it);
        } else {
            ++it;
        }
    }
    if (any) {
        // Only the reaper waits on reaperWake_.
        reaperWake_.notify_one();
    }
}

}  // namespace quillet
