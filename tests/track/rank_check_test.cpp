// One rank check of a pair against the fake marketplace on loopback: what it records and how it
// ends, and that a finder press records the same.
#include "track/rank_check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fake_ui.h"
#include "marketplace.h"
#include "search/handlers.h"
#include "search_items.h"
#include "track/track.h"
#include "wall_pages.h"

namespace quillet {
namespace {

using namespace std::chrono_literals;
using fake::SearchItem;
using fake::SearchPage;

// A page of n items, every third a paid placement, the target (if any) at 1-based position at.
SearchPage page(const std::string& prefix, int n, const SearchItem* target = nullptr, int at = 0) {
    return test::SearchPageOf(prefix, n, target, at, 3);
}

// onPage 0 leaves the fault on every page, as the cases where every page fails or every connection
// drops show.
fake::Fault fault(fake::Fault::Kind kind, int onPage = 0) {
    fake::Fault f;
    f.kind = kind;
    f.page = onPage;
    return f;
}

// 10:00 UTC on the given date, used as the fake's clock so the moving item sits where it does on
// that day.
std::chrono::system_clock::time_point day(std::chrono::year_month_day date) {
    return std::chrono::sys_days(date) + 10h;
}

// Each test gets its own fake marketplace, built with the fixture.
class RankCheck : public ::testing::Test {
protected:
    test::Marketplace market;
};

// Found needs the item on a page that was read, even after failed pages. NotFound means the walk
// read every page, 10 for organic and 20 for paid. Incomplete means the item was not seen and a
// page failed after at least one was read. Failed means no page was read at all.
TEST_F(RankCheck, EachPairEndsAsTheTableSaysWithOneOrFourPagesInFlight) {
    using enum CheckOutcome;
    const SearchItem target = test::SearchItemFor("888");
    // The same id marked paid, for the cases where only a paid placement may match.
    const SearchItem paidTarget = test::SearchItemFor("888", "true");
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
             // Page 3 starts after 20 + 15 items, so position 9 is rank 44.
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
             // The pages past the second still count as read, ten in all, before the check ends
             // NotFound.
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
             // Page 1 holds the item unpaid at position 3 and page 2 unpaid at position 2. Only
             // the paid copy at index 4, position 5, matches, giving rank 20 + 5 = 25.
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
             // The 503 page counts as 20 items though none of it is read: 12 + 20 + 4 = 36, with
             // two pages read and one failed.
             market->setSearchPages(k,
                                    {page("a", 12), test::RawSearchPage(503, R"({"listItem":[]})"),
                                     page("c", 20, &target, 4)});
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
             // A status 200 page that is not JSON counts as failed, but unlike a wall the walk
             // goes on: nine pages read, one failed.
             market->setSearchPages(
                 k,
                 {page("a", 20), test::RawSearchPage(200, "<html><body>系统繁忙</body></html>")});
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
             // The login page stops the walk, so only page 1 is read and the outcome is Incomplete
             // rather than NotFound.
             market->setSearchPages(
                 k, {page("a", 20), test::RawSearchPage(200, test::loginPageHtml())});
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
    // Each case must give the same record whether one or four pages are fetched at once.
    for (const int inFlight : {1, 4}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + ", " + std::to_string(inFlight) + " in flight");
            // The marketplace lives across cases, so the previous case's faults and clock override
            // are cleared first; each case that scripts pages replaces them.
            market->clearFaults();
            market->setClock({});
            c.script();
            // The stamp is passed in and must come back unchanged as checkedAt.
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

// A finder press and a check of the same pair make the same record: one walk behind both, one
// rule for the outcome.
TEST_F(RankCheck, AFinderPressAndACheckOfThePairRecordTheSame) {
    const SearchItem target = test::SearchItemFor("888");
    const SearchItem paidTarget = test::SearchItemFor("888", "true");
    // Items on a page with status 503 still count, so the item at position 6 of it is Found.
    SearchPage erroring = page("b", 20, &target, 6);
    erroring.status = 503;
    struct Case {
        std::string name;
        std::vector<SearchPage> pages;
        RankKind kind;
        CheckOutcome outcome;
    };
    const Case cases[] = {
        {"found after a failed page",
         {page("a", 12), test::RawSearchPage(503, "{}"), page("c", 20, &target, 4)},
         RankKind::Organic,
         CheckOutcome::Found},
        {"found on a page with an error status",
         {page("a", 20), erroring},
         RankKind::Organic,
         CheckOutcome::Found},
        {"a wall after a read page",
         {page("a", 20), test::RawSearchPage(200, test::loginPageHtml())},
         RankKind::Organic,
         CheckOutcome::Incomplete},
        {"paid, found on page 2",
         {page("a", 20, &target, 3), page("b", 20, &paidTarget, 5)},
         RankKind::Paid,
         CheckOutcome::Found},
        {"not found", {page("a", 20)}, RankKind::Organic, CheckOutcome::NotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both paths search the same scripted keyword, so their walks see the same pages.
        market->setSearchPages("同", c.pages);
        const RankPair pair{"同", "888", c.kind};
        const CheckRecord checked = CheckRank(pair, 1714550400, kCheckPagesInFlight);

        std::optional<FinderResult> pressed;
        EventTable events;
        // The callback stores the finder's result. The result must be there when click returns, or
        // the next assertion stops the case.
        BindSearchHandlers(events, [&](const FinderResult& r) { pressed = r; });
        FakeUi ui(&events);
        const bool isPaid = c.kind == RankKind::Paid;
        // Paid and organic finders each have their own keyword field, id field and button.
        ui.type(isPaid ? "编辑框_关键词ztc" : "编辑框_关键词pm", pair.keyword);
        ui.type(isPaid ? "编辑框_idztc" : "编辑框_id", pair.itemId);
        ASSERT_TRUE(ui.click(isPaid ? "获取3" : "获取2"));
        ASSERT_TRUE(pressed);
        // The finder's result becomes a record with the same stamp, so every field, shop and kept
        // results included, can be compared.
        const CheckRecord found = CheckFromFinder(*pressed, 1714550400);

        // The table's outcome is checked on the check path only; the finder's record must then
        // match that record field by field.
        EXPECT_EQ(checked.outcome, c.outcome);
        EXPECT_EQ(found.pair, checked.pair);
        EXPECT_EQ(found.checkedAt, checked.checkedAt);
        EXPECT_EQ(found.outcome, checked.outcome);
        EXPECT_EQ(found.page, checked.page);
        EXPECT_EQ(found.position, checked.position);
        EXPECT_EQ(found.rank, checked.rank);
        EXPECT_EQ(found.pagesRead, checked.pagesRead);
        EXPECT_EQ(found.pagesFailed, checked.pagesFailed);
        EXPECT_EQ(found.title, checked.title);
        EXPECT_EQ(found.price, checked.price);
        EXPECT_EQ(found.sales, checked.sales);
        EXPECT_EQ(found.shop, checked.shop);
        EXPECT_EQ(found.kept, checked.kept);
    }
}

// "rank:item" for each kept result, in the order kept.
std::string keptRanks(const CheckRecord& check) {
    std::string text;
    for (const KeptResult& r : check.kept) {
        // Appended piece by piece: GCC 12 gives a false -Wrestrict at -O3 for "x" + a temporary.
        if (!text.empty()) {
            text += ' ';
        }
        text.append(std::to_string(r.rank)).append(":").append(r.itemId);
    }
    return text;
}

// Which results a check keeps: the top of page 1 it read, and the nearest ones above the item,
// across pages, paid ones only for a paid check.
TEST_F(RankCheck, ChecksKeepTheTopOfPageOneAndTheResultsDirectlyAbove) {
    // A failed page 1 still counts as 20 items, so an item at b3 is rank 23 and only b1 and b2 are
    // kept above it. In the case after it, the item is rank 42 and only c1 lies between it and the
    // failed page.
    const SearchItem target = test::SearchItemFor("888");
    const SearchItem paidTarget = test::SearchItemFor("888", "true");
    struct Case {
        std::string name;
        std::vector<SearchPage> pages;
        RankKind kind;
        std::string kept;
    };
    // An item found on page 3 at position 5 is rank 40, so the ten above are ranks 30 to 39. The
    // paid item at page 2 position 8 is rank 28; with every third item paid, the placements above
    // it run from a3 to b6, and three of them are already in the top ten.
    const Case cases[] = {
        {"not found: page 1's first ten",
         {page("a", 20), page("b", 20)},
         RankKind::Organic,
         "1:a1 2:a2 3:a3 4:a4 5:a5 6:a6 7:a7 8:a8 9:a9 10:a10"},
        {"found on page 3: the ten above span pages 2 and 3",
         {page("a", 20), page("b", 15), page("c", 20, &target, 5)},
         RankKind::Organic,
         "1:a1 2:a2 3:a3 4:a4 5:a5 6:a6 7:a7 8:a8 9:a9 10:a10 30:b10 31:b11 32:b12 33:b13 "
         "34:b14 35:b15 36:c1 37:c2 38:c3 39:c4"},
        // The three above are also in page 1's top ten: each is kept once, the item not at all.
        {"found at rank 4",
         {page("a", 20, &target, 4)},
         RankKind::Organic,
         "1:a1 2:a2 3:a3 5:a5 6:a6 7:a7 8:a8 9:a9 10:a10"},
        {"paid: only paid placements above",
         {page("a", 20), page("b", 20, &paidTarget, 8)},
         RankKind::Paid,
         "1:a1 2:a2 3:a3 4:a4 5:a5 6:a6 7:a7 8:a8 9:a9 10:a10 12:a12 15:a15 18:a18 23:b3 26:b6"},
        {"failed page 1: nothing of it",
         {test::RawSearchPage(503, "{}"), page("b", 20, &target, 3)},
         RankKind::Organic,
         "21:b1 22:b2"},
        // Nothing is known of the items on the failed page, so what came before is not directly
        // above the item.
        {"failed page between",
         {page("a", 20), test::RawSearchPage(503, "{}"), page("c", 20, &target, 2)},
         RankKind::Organic,
         "1:a1 2:a2 3:a3 4:a4 5:a5 6:a6 7:a7 8:a8 9:a9 10:a10 41:c1"},
    };
    // Both concurrencies must keep the same results in the same order.
    for (const int inFlight : {1, 4}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + ", " + std::to_string(inFlight) + " in flight");
            // Each case replaces the pages of the one keyword.
            market->setSearchPages("对手", c.pages);
            const CheckRecord r = CheckRank({"对手", "888", c.kind}, 1714550400, inFlight);
            EXPECT_EQ(keptRanks(r), c.kept);
        }
    }
    // A kept result carries its row's cells, and the item's own shop is recorded beside it.
    market->setSearchPages("对手", {page("a", 20, &target, 12)});
    // The item sits at position 12 of page 1, so page 1's top ten are kept and the first of them
    // can be checked cell by cell.
    const CheckRecord r = CheckRank({"对手", "888"}, 1714550400, 1);
    ASSERT_FALSE(r.kept.empty());
    EXPECT_EQ(r.kept.front(), (KeptResult{1, "a1", "标题a1", "店铺a1", "59.00", "1a1"}));
    EXPECT_EQ(r.shop, "店铺888");
}

}  // namespace
}  // namespace quillet
