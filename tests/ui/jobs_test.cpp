/*
 * Tests JobRunner, which runs each started routine on its own thread. start returns a handle,
 * which is 0 once stopAll has been called. stop, stopAll and waitIdle control and join the jobs.
 * The tests check that a stop wakes a job paused in sleepFor or waitUntil and unwinds its stack,
 * that notify wakes waitUntil, and that CurrentJob and the runner's network are set only on job
 * threads and their fetch helpers. They also check that start never joins a thread that is still
 * tearing down, and that an escaping exception is logged with the job's label.
 */
#include "ui/jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "net/ordered_fetcher.h"

namespace quillet {
namespace {

using namespace std::chrono_literals;

TEST(JobRunner, StopWakesAPausedJobAndUnwindsIt) {
    JobRunner runner;
    std::atomic<bool> passedPause{false};
    std::atomic<bool> unwound{false};
    // Mark's destructor runs only if the job's stack unwinds. Together with passedPause staying
    // false, it shows that stop wakes the 60-second sleepFor and leaves the routine without
    // running the line after it.
    WorkerHandle handle = runner.start(JobState::Kind::Worker, [&](JobState& job) {
        struct Mark {
            std::atomic<bool>& flag;
            ~Mark() { flag = true; }
        } mark{unwound};
        job.sleepFor(60'000);
        passedPause = true;
    });
    ASSERT_NE(handle, 0u);
    // The 20 ms gives the job time to enter sleepFor before the stop. The 5-second bound below is
    // far under the 60-second sleep, so it fails only if stop does not wake the job.
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(runner.running(handle));
    auto started = std::chrono::steady_clock::now();
    runner.stop(handle);
    runner.waitIdle();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_TRUE(unwound);
    EXPECT_FALSE(passedPause);
    EXPECT_FALSE(runner.running(handle));
}

// The predicate never holds, so only a stop can end this wait. stopAll must return anyway, and
// returned stays false because the job is unwound, not resumed.
TEST(JobRunner, StopWakesAJobWaitingForTheWindowThread) {
    JobRunner runner;
    std::atomic<bool> returned{false};
    runner.start(JobState::Kind::Handler, [&](JobState& job) {
        job.waitUntil([] { return false; });  // an answer that never comes
        returned = true;
    });
    std::this_thread::sleep_for(20ms);
    runner.stopAll();
    EXPECT_FALSE(returned);
}

TEST(JobRunner, WaitUntilReturnsOnceNotified) {
    JobRunner runner;
    std::atomic<bool> ready{false};
    std::atomic<bool> done{false};
    std::atomic<JobState*> waiter{nullptr};
    runner.start(JobState::Kind::Handler, [&](JobState& job) {
        waiter = &job;
        // The 10 ms check below shows that waitUntil does not return while ready is false. ready
        // is set before notify, so the recheck that notify triggers sees true.
        job.waitUntil([&] { return ready.load(); });
        done = true;
    });
    // The job publishes its JobState from its own thread, so the test spins until the pointer is
    // there before it can call notify.
    while (!waiter) {
        std::this_thread::sleep_for(1ms);
    }
    std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(done);
    ready = true;
    waiter.load()->notify();
    runner.waitIdle();
    EXPECT_TRUE(done);
}

TEST(JobRunner, EndingAFinishedOrUnknownJobDoesNothing) {
    JobRunner runner;
    std::atomic<int> runs{0};
    WorkerHandle handle = runner.start(JobState::Kind::Worker, [&](JobState&) { ++runs; });
    runner.waitIdle();
    // Stopping a job after it has finished, and stopping a handle no job has (handle + 100), are
    // both no-ops, and the routine still ran exactly once.
    runner.stop(handle);
    runner.stop(handle + 100);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(runner.running(handle));
}

TEST(JobRunner, CurrentJobIsSetOnlyInsideJobs) {
    EXPECT_EQ(CurrentJob(), nullptr);
    JobRunner runner;
    std::atomic<JobState*> seen{nullptr};
    std::atomic<bool> isWorker{false};
    runner.start(JobState::Kind::Worker, [&](JobState& job) {
        seen = CurrentJob();
        isWorker = CurrentJob() == &job && job.kind() == JobState::Kind::Worker;
    });
    runner.waitIdle();
    EXPECT_NE(seen.load(), nullptr);
    EXPECT_TRUE(isWorker);
}

// The network reaches every thread that makes a job's requests: the job's own and the helpers
// of its ordered fetches; threads outside the runner have none.
TEST(JobRunner, AJobAndItsFetchHelpersMakeRequestsOnTheRunnersNetwork) {
    // helpersSee is written only on the job thread, inside take, and is read after waitIdle, so it
    // needs no atomic. Each of the four helper calls returns the settings pointer its own thread
    // sees.
    const net::Network network{nullptr, std::make_shared<net::SharedNetworkSettings>()};
    JobRunner runner(network);
    std::atomic<bool> jobSees{false};
    std::vector<net::SharedNetworkSettings*> helpersSee;
    runner.start(JobState::Kind::Handler, [&](JobState&) {
        jobSees =
            net::ThreadNetwork() != nullptr && net::ThreadNetwork()->settings == network.settings;
        OrderedFetcher<net::SharedNetworkSettings*> fetcher(4, 4, [](std::size_t) {
            return net::ThreadNetwork() ? net::ThreadNetwork()->settings.get() : nullptr;
        });
        for (std::size_t i = 0; i < fetcher.size(); ++i) {
            helpersSee.push_back(fetcher.take(i));
        }
    });
    runner.waitIdle();
    EXPECT_TRUE(jobSees);
    EXPECT_EQ(helpersSee, std::vector<net::SharedNetworkSettings*>(4, network.settings.get()));
    // The test thread is outside the runner, so it sees no network.
    EXPECT_EQ(net::ThreadNetwork(), nullptr);
}

TEST(JobRunner, NoJobStartsAfterStopAll) {
    JobRunner runner;
    runner.stopAll();
    EXPECT_EQ(runner.start(JobState::Kind::Worker, [](JobState&) {}), 0u);
}

TEST(JobRunner, StartingAJobNeverWaitsForAFinishedThreadToEnd) {
    // The first job's thread is still tearing down (its routine's captures are destroyed after
    // it is marked finished) and blocks there until released; starting a job meanwhile, as the
    // window thread does, must not join it.
    std::promise<void> release;
    // The future is shared so the gate can be copied into SlowTeardown while release still
    // controls it.
    std::shared_future<void> released = release.get_future().share();
    struct SlowTeardown {
        std::shared_future<void> gate;
        ~SlowTeardown() {
            if (gate.valid()) {
                gate.wait();
            }
        }
    };
    JobRunner runner;
    auto teardown = std::make_shared<SlowTeardown>();
    teardown->gate = released;
    // After the move, the routine's capture holds the only reference to SlowTeardown. Its
    // destructor therefore blocks on the job thread when the routine is destroyed, after the job
    // already counts as finished.
    runner.start(JobState::Kind::Worker, [teardown = std::move(teardown)](JobState&) {});
    runner.waitIdle();
    // The second start runs on its own thread, so a start that joined the blocked thread shows up
    // as a timeout rather than hanging the test. release is set before the assert so the first
    // thread can end either way.
    auto second = std::async(
        std::launch::async, [&] { return runner.start(JobState::Kind::Worker, [](JobState&) {}); });
    auto status = second.wait_for(10s);
    release.set_value();
    ASSERT_EQ(status, std::future_status::ready);
    EXPECT_NE(second.get(), 0u);
    runner.stopAll();  // joins everything, the slow thread included
}

TEST(JobRunner, AnExceptionEscapingAJobIsLoggedWithItsLabel) {
    JobRunner runner;
    std::atomic<bool> finished{false};
    ::testing::internal::CaptureStderr();
    // The third argument is called once the job finishes, even after a throw, and the fourth is
    // the label written to the log. stderr is captured before the start so the job thread's output
    // is caught.
    runner.start(
        JobState::Kind::Handler, [](JobState&) { throw std::runtime_error("bad answer"); },
        [&] { finished = true; }, "获取 (clicked)");
    runner.waitIdle();
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(finished);  // the job still finishes normally
    EXPECT_NE(log.find("获取 (clicked)"), std::string::npos) << log;
    EXPECT_NE(log.find("bad answer"), std::string::npos) << log;
}

}  // namespace
}  // namespace quillet
