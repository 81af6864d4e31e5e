#include "track/rank_check.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <string>

#include "net/login_wall.h"
#include "net/ordered_fetcher.h"
#include "search/handlers.h"
#include "search/search_page.h"
#include "search/search_rows.h"

namespace quillet {

namespace {

struct FetchedPage {
    JsonDocument document;
    SearchPageFetch fetch;
    long long position = 0;  // of the item on this page, 0 when it holds none
};

// The ranking list's columns that a check records.
constexpr std::size_t kTitleColumn = 1;
constexpr std::size_t kSalesColumn = 2;
constexpr std::size_t kPriceColumn = 7;  // the discounted price, what a buyer pays

CheckOutcome outcomeOf(const CheckRecord& record, int pageCount) {
    if (record.page > 0) {
        return CheckOutcome::Found;
    }
    if (record.pagesRead == 0) {
        return CheckOutcome::Failed;
    }
    // Pages after a wall were never asked for: only a walk that read them all may say "not
    // found".
    return record.pagesRead == pageCount ? CheckOutcome::NotFound : CheckOutcome::Incomplete;
}

}  // namespace

int CheckPages(RankKind kind) {
    return kind == RankKind::Paid ? kPaidRankFinderPages : kRankFinderPages;
}

CheckRecord CheckRank(const RankPair& pair, std::int64_t checkedAt, int pagesInFlight) {
    CheckRecord record;
    record.pair = pair;
    record.checkedAt = checkedAt;
    const int pageCount = CheckPages(pair.kind);
    const bool paidOnly = pair.kind == RankKind::Paid;
    const std::string keyword = pair.keyword;

    // The first page known to hold the item. Helpers fetching ahead set it as soon as they see
    // the item, and start no page after it: the walk ends there and would never take it.
    std::atomic<int> firstHolding{INT_MAX};
    auto fetch = [&](std::size_t index) {
        FetchedPage page;
        const int number = static_cast<int>(index) + 1;
        if (number > firstHolding.load()) {
            return page;
        }
        page.fetch = FetchSearchPageChecked(keyword, number, page.document);
        if (page.fetch.read && page.fetch.wall == LoginWall::None) {
            page.position = FindItemPosition(page.document, std::max(page.fetch.count, 0LL),
                                             pair.itemId, paidOnly);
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
    int itemsBefore = 0;
    for (int page = 1; page <= pageCount; ++page) {
        const FetchedPage taken = pages.take(static_cast<std::size_t>(page - 1));
        if (taken.fetch.wall != LoginWall::None) {
            ++record.pagesFailed;
            break;
        }
        if (!taken.fetch.read) {
            // Its items are unknown; the marketplace fills every page it has.
            ++record.pagesFailed;
            itemsBefore += kSearchPageSize;
            continue;
        }
        ++record.pagesRead;
        if (taken.position > 0) {
            const RankingCells cells = RankingRowCells(taken.document, taken.position);
            record.page = page;
            record.position = static_cast<int>(taken.position);
            record.rank = itemsBefore + record.position;
            record.title = cells[kTitleColumn];
            record.price = cells[kPriceColumn];
            record.sales = cells[kSalesColumn];
            break;
        }
        itemsBefore += static_cast<int>(std::max(taken.fetch.count, 0LL));
    }
    record.outcome = outcomeOf(record, pageCount);
    return record;
}

}  // namespace quillet
