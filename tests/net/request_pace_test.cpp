// The start slots of the request pace, on a clock the test moves.
#include "net/request_pace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "net/stop_token.h"

namespace quillet::net {
namespace {

using namespace std::chrono_literals;
using Clock = RequestPace::Clock;

// A clock that moves only when the pace sleeps, and a fixed list of random draws.
struct FakeSources {
    Clock::time_point now = Clock::time_point{} + 1000h;
    std::vector<double> draws{0.0};
    std::size_t drawn = 0;
    std::vector<Clock::duration> sleeps;

    RequestPace::Sources sources() {
        return {[this] { return now; }, [this] { return draws[drawn++ % draws.size()]; },
                [this](Clock::duration d) {
                    sleeps.push_back(d);
                    now += d;
                }};
    }
};

TEST(RequestPace, SlotsFollowByTheIntervalAndARandomExtraOfUpToHalfOfIt) {
    FakeSources fake;
    fake.draws = {0.0, 0.5, 0.999, 1.0};
    RequestPace pace(fake.sources());
    const Clock::time_point t0 = fake.now;
    // The first request starts at once; each after it the interval plus draw * interval / 2
    // after the one before, while the clock stands still.
    const Clock::duration expected[] = {0ms, 1000ms, 2250ms, 3749500us, 5249500us};
    for (Clock::duration offset : expected) {
        EXPECT_EQ(pace.reserve(1000ms) - t0, offset);
    }
}

TEST(RequestPace, ARequestAfterALongPauseStartsAtOnce) {
    FakeSources fake;
    fake.draws = {0.5};
    RequestPace pace(fake.sources());
    pace.reserve(1000ms);
    fake.now += 1249ms;  // short of the interval and the extra: it waits for the rest
    EXPECT_EQ(pace.reserve(1000ms), fake.now + 1ms);
    fake.now += 5s;
    EXPECT_EQ(pace.reserve(1000ms), fake.now);
}

TEST(RequestPace, NoIntervalNeitherWaitsNorTakesASlot) {
    FakeSources fake;
    RequestPace pace(fake.sources());
    for (int i = 0; i < 3; ++i) {
        pace.await(0ms);
        EXPECT_EQ(pace.reserve(0ms), fake.now);
    }
    EXPECT_TRUE(fake.sleeps.empty());
    // Nothing was reserved, so the first paced request still starts at once.
    EXPECT_EQ(pace.reserve(1000ms), fake.now);
}

TEST(RequestPace, AWaitSleepsInShortSlicesUntilItsSlot) {
    FakeSources fake;
    fake.draws = {0.2};
    RequestPace pace(fake.sources());
    pace.await(500ms);
    EXPECT_TRUE(fake.sleeps.empty());
    const Clock::time_point before = fake.now;
    pace.await(500ms);
    EXPECT_EQ(fake.now - before, 550ms);
    ASSERT_FALSE(fake.sleeps.empty());
    EXPECT_TRUE(std::all_of(fake.sleeps.begin(), fake.sleeps.end(),
                            [](Clock::duration d) { return d > 0ms && d <= RequestPace::kSlice; }));
}

TEST(RequestPace, ConcurrentReservationsGetSlotsOfTheirOwn) {
    // The clock stands still, so every slot but the first waits: they must come out evenly
    // spaced however the threads interleave.
    const Clock::time_point t0 = Clock::time_point{} + 1000h;
    RequestPace pace({[t0] { return t0; }, [] { return 0.3; }, [](Clock::duration) {}});
    constexpr int kThreads = 8;
    constexpr int kEach = 25;
    std::mutex mutex;
    std::vector<Clock::time_point> starts;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                const Clock::time_point start = pace.reserve(100ms);
                std::lock_guard lock(mutex);
                starts.push_back(start);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::sort(starts.begin(), starts.end());
    ASSERT_EQ(starts.size(), std::size_t{kThreads * kEach});
    EXPECT_EQ(starts.front(), t0);
    for (std::size_t i = 1; i < starts.size(); ++i) {
        EXPECT_EQ(starts[i] - starts[i - 1], 115ms) << i;
    }
}

TEST(RequestPace, GivenBackSlotsLeaveTheOthersInPlace) {
    FakeSources fake;
    RequestPace pace(fake.sources());
    const Clock::time_point first = pace.reserve(100ms);
    const Clock::time_point a = pace.reserve(100ms);
    const Clock::time_point b = pace.reserve(100ms);
    pace.release(a);  // b keeps its place and the next goes after it
    const Clock::time_point c = pace.reserve(100ms);
    EXPECT_EQ(c - b, 100ms);
    // Once every slot after the first is given back, in any order, none of them holds a
    // request back any more.
    pace.release(c);
    pace.release(b);
    EXPECT_EQ(pace.reserve(100ms) - first, 100ms);
}

TEST(RequestPace, AStopEndsTheWaitAndGivesTheSlotBack) {
    RequestPace pace;  // the real clock: the wait below would last a minute
    const Clock::time_point first = pace.reserve(60s);
    std::atomic<bool> stop{false};
    std::atomic<bool> threw{false};
    std::thread waiter([&] {
        SetThreadStopFlag(&stop);
        try {
            pace.await(60s);
        } catch (const StopRequested&) {
            threw = true;
        }
        SetThreadStopFlag(nullptr);
    });
    std::this_thread::sleep_for(50ms);
    stop = true;
    waiter.join();
    EXPECT_TRUE(threw);
    // The stopped wait's slot is free again: the next one is one gap after the first, not two.
    EXPECT_LE(pace.reserve(60s) - first, 90s);
}

TEST(RequestPace, AStoppedJobDoesNotWaitAtAll) {
    FakeSources fake;
    RequestPace pace(fake.sources());
    pace.reserve(1000ms);
    std::atomic<bool> stop{true};
    SetThreadStopFlag(&stop);
    EXPECT_THROW(pace.await(1000ms), StopRequested);
    SetThreadStopFlag(nullptr);
    EXPECT_TRUE(fake.sleeps.empty());
}

}  // namespace
}  // namespace quillet::net
