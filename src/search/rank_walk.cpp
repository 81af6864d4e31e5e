#include "search/rank_walk.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <string>

#include "net/ordered_fetcher.h"
#include "search/search_rows.h"

namespace quillet {

namespace {

// The ranking list's columns that a walk carries along.
constexpr std::size_t kTitleColumn = 1;
constexpr std::size_t kSalesColumn = 2;
constexpr std::size_t kShopColumn = 4;
constexpr std::size_t kPriceColumn = 7;
constexpr std::size_t kItemIdColumn = 8;

struct FetchedPage {
    JsonDocument document;
    SearchPageFetch fetch;
    long long position = 0;  // of the item on this page, 0 when it holds none
};

RankedResult resultAt(const JsonDocument& page, long long position, long long itemsBefore) {
    const RankingCells cells = RankingRowCells(page, position);
    return {itemsBefore + position, cells[kItemIdColumn], cells[kTitleColumn],
            cells[kShopColumn],     cells[kPriceColumn],  cells[kSalesColumn]};
}

// Adds the results at positions 1 to `last` of the page that may stand above the item to
// `above`, keeping only the nearest kKeptResults. Taken from the end, so a long page builds only
// the rows it keeps.
void keepAbove(const JsonDocument& page, long long last, long long itemsBefore, bool paidOnly,
               std::vector<RankedResult>& above) {
    std::vector<RankedResult> fromPage;
    for (long long k = last; k >= 1 && fromPage.size() < std::size_t{kKeptResults}; --k) {
        if (!paidOnly || PaidPlacementRowCells(page, k)) {
            fromPage.push_back(resultAt(page, k, itemsBefore));
        }
    }
    above.insert(above.end(), fromPage.rbegin(), fromPage.rend());
    if (above.size() > std::size_t{kKeptResults}) {
        above.erase(above.begin(), above.end() - kKeptResults);
    }
}

}  // namespace

RankWalk WalkToItem(std::string_view keyword, std::string_view itemId, bool paidOnly, int pageCount,
                    int pagesInFlight) {
    RankWalk walk;
    if (pageCount < 1) {
        return walk;
    }
    const std::string word(keyword);
    const std::string id(itemId);

    // The first page known to hold the item. Helpers fetching ahead set it as soon as they see
    // the item, and start no page after it: the walk ends there and would never take it.
    std::atomic<int> firstHolding{INT_MAX};
    auto fetch = [&](std::size_t index) {
        FetchedPage page;
        const int number = static_cast<int>(index) + 1;
        if (number > firstHolding.load()) {
            return page;
        }
        page.fetch = FetchSearchPageChecked(word, number, page.document);
        // The items of a page whose request failed are searched all the same when its body
        // still parsed with items (an error status over a full answer): the finders have always
        // taken any answer's items. The page still counts as failed below.
        if (page.fetch.wall == LoginWall::None) {
            page.position =
                FindItemPosition(page.document, std::max(page.fetch.count, 0LL), id, paidOnly);
        }
        if (page.position > 0) {
            int seen = firstHolding.load();
            while (number < seen && !firstHolding.compare_exchange_weak(seen, number)) {
            }
        }
        return page;
    };
    // With one request in flight each page is fetched inside take, one after the other.
    OrderedFetcher<FetchedPage> pages(static_cast<std::size_t>(pageCount),
                                      std::max(pagesInFlight, 1), fetch);
    long long itemsBefore = 0;
    std::vector<RankedResult> above;
    for (int page = 1; page <= pageCount; ++page) {
        const FetchedPage taken = pages.take(static_cast<std::size_t>(page - 1));
        if (taken.fetch.wall != LoginWall::None) {
            walk.wall = taken.fetch.wall;
            ++walk.pagesFailed;
            break;
        }
        ++(taken.fetch.read ? walk.pagesRead : walk.pagesFailed);
        const long long count = std::max(0LL, taken.fetch.count);
        if (page == 1 && taken.fetch.read) {
            // The item itself is no rival: its row is the walk's own.
            for (long long k = 1; k <= std::min<long long>(count, kKeptResults); ++k) {
                if (k != taken.position) {
                    walk.kept.push_back(resultAt(taken.document, k, 0));
                }
            }
        }
        if (taken.position > 0) {
            // The item's own page is taken as its row is, read or not.
            keepAbove(taken.document, taken.position - 1, itemsBefore, paidOnly, above);
            const RankingCells cells = RankingRowCells(taken.document, taken.position);
            walk.page = page;
            walk.position = taken.position;
            walk.rank = itemsBefore + taken.position;
            walk.title = cells[kTitleColumn];
            walk.sales = cells[kSalesColumn];
            walk.price = cells[kPriceColumn];
            walk.shop = cells[kShopColumn];
            break;
        }
        if (taken.fetch.read) {
            keepAbove(taken.document, count, itemsBefore, paidOnly, above);
        } else {
            above.clear();
        }
        // A page that could not be read has unknown items; the marketplace fills every page it
        // has.
        itemsBefore += taken.fetch.read ? std::max(0LL, taken.fetch.count) : kSearchPageSize;
    }
    if (!walk.found()) {
        above.clear();
    }
    // One list, each rank once: a result both near the top of page 1 and above the item is the
    // same row, and which role it plays follows from its rank and the item's.
    walk.kept.insert(walk.kept.end(), above.begin(), above.end());
    std::sort(walk.kept.begin(), walk.kept.end(),
              [](const RankedResult& a, const RankedResult& b) { return a.rank < b.rank; });
    walk.kept.erase(
        std::unique(walk.kept.begin(), walk.kept.end(),
                    [](const RankedResult& a, const RankedResult& b) { return a.rank == b.rank; }),
        walk.kept.end());
    return walk;
}

}  // namespace quillet
