#pragma once
// Fetches a list of pictures with several requests at once and hands the bodies back strictly
// in list order, so a caller can show, count and save them as if they came one by one.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/web_access.h"

namespace quillet {

class PictureFetcher {
public:
    // inFlight 1 fetches each picture inside take(), on the calling thread. More starts that
    // many helper threads at once; they carry the calling job's stop flag and keep at most
    // twice as many bodies waiting ahead of the caller.
    PictureFetcher(std::vector<std::string> addresses, int inFlight);
    // Joins the helpers; a transfer still running is finished first (or aborted, once the job
    // is stopped).
    ~PictureFetcher();
    PictureFetcher(const PictureFetcher&) = delete;
    PictureFetcher& operator=(const PictureFetcher&) = delete;

    std::size_t size() const { return addresses_.size(); }
    // The body of picture `index` (from 0; empty when its fetch failed), taken in order: each
    // index once, ascending. Throws StopRequested once the calling job is stopped.
    Bytes take(std::size_t index);

private:
    struct Fetched {
        Bytes body;
        bool stopped = false;
        std::exception_ptr error;
    };
    void run(const std::atomic<bool>* stopFlag);

    const std::vector<std::string> addresses_;
    const std::size_t lookahead_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::size_t, Fetched> ready_;
    std::size_t nextToFetch_ = 0;
    std::size_t nextToTake_ = 0;
    bool cancelled_ = false;
    std::vector<std::thread> helpers_;
};

}  // namespace quillet
