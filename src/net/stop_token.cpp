/*
 * Keeps the stop flag, body budget and kept-body tally as thread_local pointers, so each thread
 * sees only what was set on it and nullptr otherwise. The setters store the pointer and take no
 * ownership. BodyBudget keeps one shared byte count, updated by compare-exchange. The window
 * thread's id sits in a global atomic, which AssertNotWindowThread checks in debug builds.
 */
#include "net/stop_token.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>

namespace quillet {

namespace {
thread_local const std::atomic<bool>* threadStopFlag = nullptr;
thread_local BodyBudget* threadBodyBudget = nullptr;
thread_local std::size_t* threadKeptBodyTally = nullptr;

// Written once at start and read by every request; atomic so that tests may change it.
std::atomic<std::thread::id> windowThread{};
}  // namespace

void SetThreadStopFlag(const std::atomic<bool>* flag) {
    threadStopFlag = flag;
}

const std::atomic<bool>* ThreadStopFlag() {
    return threadStopFlag;
}

bool BodyBudget::take(std::size_t bytes, std::size_t limit) {
    std::size_t held = held_.load(std::memory_order_relaxed);
    do {
        // The test is written so it cannot overflow. With limit 100, held 70 and bytes 40, 70 > 60
        // fails the take and nothing is charged.
        if (bytes > limit || held > limit - bytes) {
            return false;
        }
    } while (!held_.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
    return true;
}

void BodyBudget::give(std::size_t bytes) {
    // Nothing checks the amount, so callers must give back no more than they took.
    held_.fetch_sub(bytes, std::memory_order_relaxed);
}

void SetThreadBodyBudget(BodyBudget* budget) {
    threadBodyBudget = budget;
}

BodyBudget* ThreadBodyBudget() {
    return threadBodyBudget;
}

void SetThreadKeptBodyTally(std::size_t* tally) {
    threadKeptBodyTally = tally;
}

std::size_t* ThreadKeptBodyTally() {
    return threadKeptBodyTally;
}

bool StopRequestedOnThisThread() {
    // The acquire load pairs with a release store by whoever sets the flag.
    return threadStopFlag != nullptr && threadStopFlag->load(std::memory_order_acquire);
}

void ThrowIfStopRequested() {
    if (StopRequestedOnThisThread()) {
        throw StopRequested{};
    }
}

void SetWindowThreadId(std::thread::id id) {
    windowThread.store(id, std::memory_order_release);
}

bool IsWindowThread() {
    std::thread::id window = windowThread.load(std::memory_order_acquire);
    // The default id means no window thread was named, so no thread counts as it.
    return window != std::thread::id{} && window == std::this_thread::get_id();
}

void AssertNotWindowThread() {
#ifndef NDEBUG
    if (IsWindowThread()) {
        std::fputs("quillet: a network request was made on the window thread\n", stderr);
        std::abort();
    }
#endif
}

}  // namespace quillet
