// One rank check of a pair against the fake marketplace on loopback: the walk of the finders,
// what it records and how it ends.
#include "track/rank_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "marketplace.h"
#include "search/search_page.h"
#include "ui/jobs.h"
#include "wall_pages.h"

namespace quillet {
namespace {

using namespace std::chrono_literals;
using fake::SearchItem;
using fake::SearchPage;

SearchItem item(const std::string& id, bool paid = false) {
    SearchItem s;
    s.itemNumId = id;
    s.title = "标题" + id;
    s.sold = "1" + id;
    s.commentCount = "7";
    s.nick = "店铺" + id;
    s.isB2c = "0";
    s.originalPrice = "99.00";
    s.priceWap = "59.00";
    s.isP4p = paid ? "true" : "false";
    s.location = "浙江 杭州";
    return s;
}

// A page of n items with IDs prefix1 .. prefixN, the target (if any) at 1-based position at.
SearchPage page(const std::string& prefix, int n, const SearchItem* target = nullptr, int at = 0) {
    SearchPage p;
    for (int i = 1; i <= n; ++i) {
        p.items.push_back(item(prefix + std::to_string(i), i % 3 == 0));
    }
    if (target != nullptr) {
        p.items[static_cast<std::size_t>(at - 1)] = *target;
    }
    return p;
}

SearchPage raw(int status, std::string body) {
    SearchPage p;
    p.status = status;
    p.rawBody = std::move(body);
    return p;
}

fake::Fault fault(fake::Fault::Kind kind, int onPage = 0) {
    fake::Fault f;
    f.kind = kind;
    f.page = onPage;
    return f;
}

std::chrono::system_clock::time_point day(std::chrono::year_month_day date) {
    return std::chrono::sys_days(date) + 10h;
}

class RankCheck : public ::testing::Test {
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

TEST_F(RankCheck, EachPairEndsAsTheTableSaysWithOneOrFourPagesInFlight) {
    using enum CheckOutcome;
    const SearchItem target = item("888");
    const SearchItem paidTarget = item("888", true);
    const fake::Item pageTen = market->item(fake::kPageTenItemId);
    struct Case {
        std::string name;
        RankPair pair;
        std::function<void()> script;
        CheckOutcome outcome;
        int page = 0;
        int position = 0;
        int rank = 0;
        int pagesRead = 0;
        int pagesFailed = 0;
        std::string title{};
        std::string price{};
        std::string sales{};
    };
    const std::string k = "检查";  // scripted by the case
    const std::string g = "生成";  // the generated search
    const Case cases[] = {
        {"found on page 1",
         {k, "888"},
         [&] { market->setSearchPages(k, {page("a", 20, &target, 5)}); },
         Found,
         1,
         5,
         5,
         1,
         0,
         "标题888",
         "59.00",
         "1888"},
        // Each page before counts with its own items.
        {"found on page 3 after a short page",
         {k, "888"},
         [&] {
             market->setSearchPages(k, {page("a", 20), page("b", 15), page("c", 20, &target, 9)});
         },
         Found,
         3,
         9,
         44,
         3,
         0,
         "标题888",
         "59.00",
         "1888"},
        {"found on page 10 of the generated search",
         {fake::kMovingKeyword, fake::kPageTenItemId},
         [] {},
         Found,
         10,
         7,
         187,
         10,
         0,
         pageTen.title,
         pageTen.priceWap,
         pageTen.sold},
        {"moving item on 2024-05-01",
         {fake::kMovingKeyword, fake::kMovingItemId},
         [&] { market->setClock([] { return day(2024y / 5 / 1); }); },
         Found,
         3,
         19,
         59,
         3,
         0,
         market->item(fake::kMovingItemId).title,
         market->item(fake::kMovingItemId).priceWap,
         market->item(fake::kMovingItemId).sold},
        {"moving item a day later",
         {fake::kMovingKeyword, fake::kMovingItemId},
         [&] { market->setClock([] { return day(2024y / 5 / 2); }); },
         Found,
         1,
         3,
         3,
         1,
         0,
         market->item(fake::kMovingItemId).title,
         market->item(fake::kMovingItemId).priceWap,
         market->item(fake::kMovingItemId).sold},
        {"not in the first 200",
         {fake::kMovingKeyword, fake::kBeyondItemId},
         [] {},
         NotFound,
         0,
         0,
         0,
         10,
         0},
        {"not in the first 400 paid",
         {fake::kMovingKeyword, fake::kBeyondItemId, RankKind::Paid},
         [] {},
         NotFound,
         0,
         0,
         0,
         20,
         0},
        // The search ran out of results: pages of valid JSON without items are read.
        {"search runs out before page 10",
         {k, "888"},
         [&] {
             market->setSearchPages(k, {page("a", 20), page("b", 4)});
         },
         NotFound,
         0,
         0,
         0,
         10,
         0},
        // Only paid placements match, but every item counts towards the position.
        {"paid passes over the same item unpaid",
         {k, "888", RankKind::Paid},
         [&] {
             SearchPage second = page("b", 20, &target, 2);
             second.items[4] = paidTarget;
             market->setSearchPages(k, {page("a", 20, &target, 3), second});
         },
         Found,
         2,
         5,
         25,
         2,
         0,
         "标题888",
         "59.00",
         "1888"},
        {"organic takes the unpaid one",
         {k, "888"},
         [&] { market->setSearchPages(k, {page("a", 20, &target, 3)}); },
         Found,
         1,
         3,
         3,
         1,
         0,
         "标题888",
         "59.00",
         "1888"},
        // A page that failed counts as a full page.
        {"failed page before the item",
         {k, "888"},
         [&] {
             market->setSearchPages(
                 k, {page("a", 12), raw(503, R"({"listItem":[]})"), page("c", 20, &target, 4)});
         },
         Found,
         3,
         4,
         36,
         2,
         1,
         "标题888",
         "59.00",
         "1888"},
        {"page that is not JSON and the item absent",
         {k, "888"},
         [&] {
             market->setSearchPages(
                 k, {page("a", 20), raw(200, "<html><body>系统繁忙</body></html>")});
         },
         Incomplete,
         0,
         0,
         0,
         9,
         1},
        {"a 500 on page 4 of the generated search",
         {g, "888"},
         [&] { market->setFault(fake::kMobileSearch, fault(fake::Fault::Kind::Status500, 4)); },
         Incomplete,
         0,
         0,
         0,
         9,
         1},
        {"a cut-off answer on page 2",
         {g, "888"},
         [&] { market->setFault(fake::kMobileSearch, fault(fake::Fault::Kind::TruncatedBody, 2)); },
         Incomplete,
         0,
         0,
         0,
         9,
         1},
        // The walk ends at a wall: the pages after it are not read.
        {"login wall on page 2",
         {k, "888"},
         [&] {
             market->setSearchPages(k, {page("a", 20), raw(200, test::loginPageHtml())});
         },
         Incomplete,
         0,
         0,
         0,
         1,
         1},
        {"verify wall on page 1",
         {g, "888"},
         [&] { market->setFault(fake::kMobileSearch, fault(fake::Fault::Kind::VerifyPage, 1)); },
         Failed,
         0,
         0,
         0,
         0,
         1},
        {"every page fails",
         {g, "888", RankKind::Paid},
         [&] { market->setFault(fake::kMobileSearch, fault(fake::Fault::Kind::Status500)); },
         Failed,
         0,
         0,
         0,
         0,
         20},
        {"every connection dropped",
         {g, "888"},
         [&] { market->setFault(fake::kMobileSearch, fault(fake::Fault::Kind::DropConnection)); },
         Failed,
         0,
         0,
         0,
         0,
         10},
    };
    for (const int inFlight : {1, 4}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + ", " + std::to_string(inFlight) + " in flight");
            market->clearFaults();
            market->setClock({});
            c.script();
            const CheckRecord r = CheckRank(c.pair, 1714550400, inFlight);
            EXPECT_EQ(r.pair, c.pair);
            EXPECT_EQ(r.checkedAt, 1714550400);
            EXPECT_EQ(r.outcome, c.outcome);
            EXPECT_EQ(r.page, c.page);
            EXPECT_EQ(r.position, c.position);
            EXPECT_EQ(r.rank, c.rank);
            EXPECT_EQ(r.pagesRead, c.pagesRead);
            EXPECT_EQ(r.pagesFailed, c.pagesFailed);
            EXPECT_EQ(r.title, c.title);
            EXPECT_EQ(r.price, c.price);
            EXPECT_EQ(r.sales, c.sales);
        }
    }
}

TEST_F(RankCheck, NoPageAfterTheOneThatHoldsTheItemIsAsked) {
    const SearchItem target = item("888");
    std::vector<SearchPage> pages;
    for (int p = 1; p <= 10; ++p) {
        pages.push_back(page("p" + std::to_string(p) + "-", 20, p == 3 ? &target : nullptr, 1));
    }
    market->setSearchPages("裙", pages);

    // One page at a time: exactly the pages up to the match.
    EXPECT_EQ(CheckRank({"裙", "888"}, 0, 1).rank, 41);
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
    const CheckRecord r = CheckRank({"裙", "888"}, 0, 4);
    EXPECT_EQ(r.outcome, CheckOutcome::Found);
    EXPECT_EQ(r.rank, 41);
    EXPECT_EQ(pagesAsked(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(most.load(), 4);
}

// A stop of the job unwinds the check while its requests hang, helpers joined.
TEST_F(RankCheck, AStoppedJobUnwindsWhileItsPagesHang) {
    fake::Fault hang = fault(fake::Fault::Kind::NeverAnswer);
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
                CheckRank({"挂起", "1"}, 0, inFlight);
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
