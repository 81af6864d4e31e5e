// Times the rank checks of a watch list of 50 entries against the fake marketplace with 100 ms
// of latency on every answer:
//   1. wall time of checking them all with kPagesInFlight pages in flight and with one page at
//      a time, and their ratio;
//   2. how long a stop takes, from the request to the job's end, while a check's pages are in
//      flight (the goal: 100 ms).
// The entries are 40 organic and 10 paid ones, their items on every page from 1 to the last
// and some on none, so a check reads from 1 to 20 pages.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "fake-marketplace/fake_marketplace.h"
#include "market_endpoints.h"
#include "track/rank_check.h"
#include "ui/jobs.h"

namespace {

using namespace quillet;
using Clock = std::chrono::steady_clock;

constexpr int kEntries = 50;
constexpr int kPaidEntries = 10;
constexpr int kPagesInFlight = 4;  // as the window and the command line check
constexpr auto kLatency = std::chrono::milliseconds(100);

// Scripts every entry's keyword: full pages, its item on page (entry % (pages + 1)) + 1, so the
// last of each cycle holds it on no page at all.
std::vector<RankPair> scriptEntries(fake::FakeMarketplace& market) {
    std::vector<RankPair> entries;
    for (int e = 0; e < kEntries; ++e) {
        const bool paid = e >= kEntries - kPaidEntries;
        const RankKind kind = paid ? RankKind::Paid : RankKind::Organic;
        const int pages = CheckPages(kind);
        const int holding = e % (pages + 1) + 1;
        RankPair pair{std::string("词").append(std::to_string(e)), std::to_string(7100000 + e),
                      kind};
        std::vector<std::vector<fake::SearchItem>> script;
        for (int p = 1; p <= pages; ++p) {
            std::vector<fake::SearchItem> items;
            for (int i = 0; i < 20; ++i) {
                items.push_back(market.searchItem(std::to_string(800000000 + e * 1000 + p * 20 + i),
                                                  i % 4 == 1));
            }
            if (p == holding) {
                items[static_cast<std::size_t>(e % 20)] = market.searchItem(pair.itemId, paid);
            }
            script.push_back(std::move(items));
        }
        market.setSearchPages(pair.keyword, std::move(script));
        entries.push_back(std::move(pair));
    }
    return entries;
}

struct Run {
    double seconds = 0;
    int found = 0;
    int pages = 0;          // pages the checks took in turn
    std::size_t asked = 0;  // search requests made, those fetched ahead in vain included
};

Run checkAll(fake::FakeMarketplace& market, const std::vector<RankPair>& entries,
             int pagesInFlight) {
    market.clearLog();
    Run run;
    const auto start = Clock::now();
    for (const RankPair& pair : entries) {
        const CheckRecord r = CheckRank(pair, 0, pagesInFlight);
        run.found += r.outcome == CheckOutcome::Found ? 1 : 0;
        run.pages += r.pagesRead + r.pagesFailed;
    }
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.asked = market.requests(fake::kMobileSearch).size();
    return run;
}

// Milliseconds from the stop to the end of a job whose check has pages in flight.
double stopLatencyMs(fake::FakeMarketplace& market, const RankPair& pair) {
    JobRunner jobs;
    market.clearLog();
    jobs.start(JobState::Kind::Handler, [&](JobState&) { CheckRank(pair, 0, kPagesInFlight); });
    market.waitForRequests(fake::kMobileSearch, 1, std::chrono::seconds(5));
    std::this_thread::sleep_for(kLatency / 2);  // in the middle of the answers' wait
    const auto stoppedAt = Clock::now();
    jobs.requestStopAll();
    jobs.waitIdle();
    return std::chrono::duration<double, std::milli>(Clock::now() - stoppedAt).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    fake::Options options;
    options.latency = kLatency;
    options.keepLogInMemory = true;
    fake::FakeMarketplace market(options);
    bench::MarketEndpoints endpoints(market, "check-timing");
    const std::vector<RankPair> entries = scriptEntries(market);

    std::printf("check-timing: %d entries (%d paid), %lld ms latency per answer, %d run(s)\n",
                kEntries, kPaidEntries, static_cast<long long>(kLatency.count()), runs);
    for (int r = 1; r <= runs; ++r) {
        const Run ahead = checkAll(market, entries, kPagesInFlight);
        const Run inTurn = checkAll(market, entries, 1);
        std::printf(
            "run %d: %d in flight %.2f s (%d pages taken, %zu asked); one at a time "
            "%.2f s (%d pages taken, %zu asked); ratio %.2f; found %d and %d\n",
            r, kPagesInFlight, ahead.seconds, ahead.pages, ahead.asked, inTurn.seconds,
            inTurn.pages, inTurn.asked, inTurn.seconds / ahead.seconds, ahead.found, inTurn.found);
    }
    std::vector<double> stops;
    for (int i = 0; i < 10; ++i) {
        stops.push_back(stopLatencyMs(market, entries.back()));
    }
    std::sort(stops.begin(), stops.end());
    std::printf("stop to end of job, %zu stops: median %.1f ms, longest %.1f ms\n", stops.size(),
                stops[stops.size() / 2], stops.back());
    return 0;
}
