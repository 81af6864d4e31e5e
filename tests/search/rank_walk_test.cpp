// The rank finders' walk over the search pages against the fake marketplace on loopback: where
// it finds an item, what it counts on the way, where it ends, and how it is stopped.
#include "search/rank_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "marketplace.h"
#include "net/stop_token.h"
#include "search_items.h"
#include "ui/jobs.h"
#include "wall_pages.h"

namespace quillet {
namespace {

using namespace std::chrono_literals;
using fake::SearchItem;
using fake::SearchPage;

// A page of n unpaid items, the target (if any) at 1-based position at, answered with status.
SearchPage page(const std::string& prefix, int n, const SearchItem* target = nullptr, int at = 0,
                int status = 200) {
    SearchPage p = test::SearchPageOf(prefix, n, target, at);
    p.status = status;
    return p;
}

class RankWalkTest : public ::testing::Test {
protected:
    // Page numbers asked for, sorted.
    std::vector<int> pagesAsked() const {
        std::vector<int> pages;
        for (const auto& r : market->requests(fake::kMobileSearch)) {
            pages.push_back(std::stoi(r.query("page")));
        }
        std::sort(pages.begin(), pages.end());
        return pages;
    }

    test::Marketplace market;
};

TEST_F(RankWalkTest, EachWalkEndsAsTheTableSaysWithOneOrFourPagesInFlight) {
    const SearchItem target = test::SearchItemFor("888");
    const SearchItem paidTarget = test::SearchItemFor("888", "true");
    struct Case {
        std::string name;
        std::vector<SearchPage> pages;
        bool paidOnly;
        int page;
        long long position;
        long long rank;
        int pagesRead;
        int pagesFailed;
        LoginWall wall;
        std::vector<int> asked;  // with one page in flight
    };
    const Case cases[] = {
        {"found on page 3, a short page before",
         {page("a", 20), page("b", 15), page("c", 20, &target, 9)},
         false,
         3,
         9,
         44,
         3,
         0,
         LoginWall::None,
         {1, 2, 3}},
        // Its items are unknown: a failed page counts as a full one.
        {"a failed page before the item",
         {page("a", 12), test::RawSearchPage(503, "{}"), page("c", 20, &target, 4)},
         false,
         3,
         4,
         36,
         2,
         1,
         LoginWall::None,
         {1, 2, 3}},
        // An error status over an answer that still holds items: the item is found there, the
        // page counts as failed all the same.
        {"found on a page with an error status",
         {page("a", 20), page("b", 20, &target, 6, 503)},
         false,
         2,
         6,
         26,
         1,
         1,
         LoginWall::None,
         {1, 2}},
        {"an error-status page without the item counts as full",
         {page("a", 20, nullptr, 0, 500), page("b", 20, &target, 2)},
         false,
         2,
         2,
         22,
         1,
         1,
         LoginWall::None,
         {1, 2}},
        {"a login wall ends the walk",
         {page("a", 20), test::RawSearchPage(200, test::loginPageHtml()),
          page("c", 20, &target, 1)},
         false,
         0,
         0,
         0,
         1,
         1,
         LoginWall::Login,
         {1, 2}},
        {"a verification wall on page 1",
         {test::RawSearchPage(200, test::verifyPageHtml()), page("b", 20, &target, 1)},
         false,
         0,
         0,
         0,
         0,
         1,
         LoginWall::Verify,
         {1}},
        // Only a paid placement matches; the unpaid one before it still counts.
        {"paid-only passes over the unpaid item",
         {page("a", 20, &target, 3), page("b", 20, &paidTarget, 5)},
         true,
         2,
         5,
         25,
         2,
         0,
         LoginWall::None,
         {1, 2}},
        {"organic takes the unpaid one",
         {page("a", 20, &target, 3), page("b", 20, &paidTarget, 5)},
         false,
         1,
         3,
         3,
         1,
         0,
         LoginWall::None,
         {1}},
        {"the search runs out",
         {page("a", 20), page("b", 4)},
         false,
         0,
         0,
         0,
         5,
         0,
         LoginWall::None,
         {1, 2, 3, 4, 5}},
    };
    for (const int inFlight : {1, 4}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + ", " + std::to_string(inFlight) + " in flight");
            market->clearLog();
            market->setSearchPages("走", c.pages);
            const RankWalk walk = WalkToItem("走", "888", c.paidOnly, 5, inFlight);
            EXPECT_EQ(walk.page, c.page);
            EXPECT_EQ(walk.found(), c.page > 0);
            EXPECT_EQ(walk.position, c.position);
            EXPECT_EQ(walk.rank, c.rank);
            EXPECT_EQ(walk.pagesRead, c.pagesRead);
            EXPECT_EQ(walk.pagesFailed, c.pagesFailed);
            EXPECT_EQ(walk.wall, c.wall);
            EXPECT_EQ(walk.title, c.page > 0 ? "标题888" : "");
            EXPECT_EQ(walk.sales, c.page > 0 ? "1888" : "");
            EXPECT_EQ(walk.price, c.page > 0 ? "59.00" : "");
            if (inFlight == 1) {
                EXPECT_EQ(pagesAsked(), c.asked);
            }
        }
    }
}

TEST_F(RankWalkTest, NoPageAfterTheOneThatHoldsTheItemIsAsked) {
    const SearchItem target = test::SearchItemFor("888");
    std::vector<SearchPage> pages;
    for (int p = 1; p <= 10; ++p) {
        pages.push_back(page("p" + std::to_string(p) + "-", 20, p == 3 ? &target : nullptr, 1));
    }
    market->setSearchPages("裙", pages);

    // One page at a time: exactly the pages up to the match.
    EXPECT_EQ(WalkToItem("裙", "888", false, 10, 1).rank, 41);
    EXPECT_EQ(pagesAsked(), (std::vector<int>{1, 2, 3}));

    // Four in flight, the page that holds it answering first: the pages already in flight
    // complete and none is started after them.
    market->clearLog();
    std::atomic<int> active{0};
    std::atomic<int> most{0};
    market->setHandler(fake::kMobileSearch, [&](const fake::LoggedRequest& r) {
        const int now = ++active;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(r.query("page") == "3" ? 20ms : 300ms);
        --active;
        return std::optional<fake::Answer>();
    });
    const RankWalk walk = WalkToItem("裙", "888", false, 10, 4);
    EXPECT_TRUE(walk.found());
    EXPECT_EQ(walk.rank, 41);
    EXPECT_EQ(pagesAsked(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(most.load(), 4);
}

// A stop of the job unwinds the walk while its requests hang, helpers joined.
TEST_F(RankWalkTest, AStoppedJobUnwindsWhileItsPagesHang) {
    fake::Fault hang;
    hang.kind = fake::Fault::Kind::NeverAnswer;
    hang.stallFor = 30s;
    market->setFault(fake::kMobileSearch, hang);
    for (const int inFlight : {1, 4}) {
        SCOPED_TRACE(std::to_string(inFlight) + " in flight");
        market->clearLog();
        JobRunner jobs;
        std::atomic<bool> returned{false};
        std::atomic<bool> unwound{false};
        const WorkerHandle handle = jobs.start(JobState::Kind::Handler, [&](JobState&) {
            try {
                WalkToItem("挂起", "1", false, 10, inFlight);
                returned = true;
            } catch (const StopRequested&) {
                unwound = true;
                throw;
            }
        });
        ASSERT_TRUE(
            market->waitForRequests(fake::kMobileSearch, static_cast<std::size_t>(inFlight), 10s));
        const auto stoppedAt = std::chrono::steady_clock::now();
        jobs.stop(handle);
        jobs.waitIdle();
        // Far below the 30 s the answers hang; the latency itself is measured in bench/.
        EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, 2s);
        EXPECT_TRUE(unwound);
        EXPECT_FALSE(returned);
    }
}

}  // namespace
}  // namespace quillet
