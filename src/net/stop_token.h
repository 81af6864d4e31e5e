#pragma once
// How a job's stop reaches the transfers without the network layer knowing about the UI: the
// job runner hands the job's stop flag to its thread, and every request checks it (also while a
// transfer runs, so a stopped job's download is abandoned within a tenth of a second).

#include <atomic>
#include <cstddef>
#include <thread>

namespace quillet {

// Thrown inside a job or worker once it has been asked to stop; the job wrapper catches it.
struct StopRequested {};

// The stop flag of the job running on the calling thread; nullptr (the default) for none.
void SetThreadStopFlag(const std::atomic<bool>* flag);
const std::atomic<bool>* ThreadStopFlag();

// The answer bodies one job holds at once share one budget, so that several requests in flight
// together hold no more than one request may. The job runner gives each job one and, like the
// stop flag, it is handed to the job's helper threads.
class BodyBudget {
public:
    // Takes bytes from the budget; false, taking nothing, when the total would pass the limit.
    bool take(std::size_t bytes, std::size_t limit);
    void give(std::size_t bytes);
    std::size_t held() const { return held_.load(std::memory_order_relaxed); }

private:
    std::atomic<std::size_t> held_{0};
};

// The budget of the job running on the calling thread; nullptr (the default): each request
// is limited on its own.
void SetThreadBodyBudget(BodyBudget* budget);
BodyBudget* ThreadBodyBudget();

// While set, a finished request's body stays charged to the budget and its size is added to
// *tally; the one who set it gives the bytes back once the body is gone (results fetched ahead
// and not yet taken). While unset, a request gives its bytes back as it returns.
void SetThreadKeptBodyTally(std::size_t* tally);
std::size_t* ThreadKeptBodyTally();

// True once the calling thread's job has been asked to stop.
bool StopRequestedOnThisThread();
// Throws StopRequested once the calling thread's job has been asked to stop.
void ThrowIfStopRequested();

// The window thread must never wait on the network. The application names it at start; in
// debug builds a request made from it aborts the program.
void SetWindowThreadId(std::thread::id id);
bool IsWindowThread();
void AssertNotWindowThread();

}  // namespace quillet
