#pragma once
// The walk of the rank finders over the search pages of a keyword, looking for one item: the
// window's two finders and rank tracking's checks both take their answers from it.

#include <string>
#include <string_view>
#include <vector>

#include "net/login_wall.h"
#include "search/search_page.h"

namespace quillet {

// A search result a walk keeps beside the item, as the ranking list's row shows it.
struct RankedResult {
    long long rank = 0;  // counted as the walk counts the item's rank
    std::string itemId;
    std::string title;
    std::string shop;
    std::string price;  // the discounted price
    std::string sales;

    friend bool operator==(const RankedResult&, const RankedResult&) = default;
};

// How many results a walk keeps from the top of page 1, and from directly above the item.
inline constexpr int kKeptResults = 10;

// Where a walk found the item, and what it read on the way.
struct RankWalk {
    int pagesRead = 0;
    // Pages whose request failed or whose answer was not JSON, and the page that met a wall.
    int pagesFailed = 0;
    int page = 0;            // the page that held the item, 1-based; 0 when none did
    long long position = 0;  // the item's position on that page, every item counted
    long long rank = 0;      // items on the pages before plus the position
    // As the ranking list's row of the item shows them.
    std::string title;
    std::string sales;
    std::string price;  // the discounted price, what a buyer pays
    std::string shop;
    LoginWall wall = LoginWall::None;
    // In rank order, each rank once: the first kKeptResults of page 1 when it was read (paid or
    // not, the item's own result left out), and, when the item was found, the kKeptResults
    // results directly above it (with paidOnly, paid placements only). Results before a page
    // that failed are not directly above the item, as that page's items are unknown.
    std::vector<RankedResult> kept;

    bool found() const { return page > 0; }
};

// Walks pages 1 to pageCount of the keyword in page order and ends at the first page that holds
// itemId (with paidOnly, only a paid placement matches, though every item counts towards the
// position) or at a login or verification wall, as the pages after it would be no different.
//
// A page that failed counts as a full page (kSearchPageSize items) towards the rank; a page of
// valid JSON without items is read: the search ran out of results.
//
// pagesInFlight 1 fetches one page after the other on the calling thread, so no page after the
// one that holds the item is requested. More fetches ahead on helper threads; a helper starts no
// page after one already seen to hold the item, and requests in flight are completed. Throws
// StopRequested once the calling job is stopped, every helper joined.
RankWalk WalkToItem(std::string_view keyword, std::string_view itemId, bool paidOnly, int pageCount,
                    int pagesInFlight);

}  // namespace quillet
