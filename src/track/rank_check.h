#pragma once
// One rank check of a watched keyword and item: the walk of the rank finders, recorded. No Qt,
// no window: the check runs inside a job (the window's or the command line's) and gives a
// record for the history.

#include <cstdint>

#include "track/history.h"

namespace quillet {

// Pages a check reads at most, as the two rank finders scan them.
int CheckPages(RankKind kind);

// Checks one pair: the rank finder's walk for that keyword and item. Organic checks read pages
// 1 to 10 of the mobile search; paid checks pages 1 to 20, where only paid placements match
// (other items are passed over but counted, as the paid finder shows positions).
//
// Up to pagesInFlight pages are requested at once, and the pages are taken in page order; the
// walk ends at the first page that holds the item (requests already in flight are completed).
// A page whose request failed, whose answer is not JSON or is a login or verification wall is
// counted as failed; the walk ends at a wall, as the pages after it would be no different. A
// page of valid JSON without items is read: the search ran out of results. Throws
// StopRequested once the calling job is stopped, with every helper thread joined.
CheckRecord CheckRank(const RankPair& pair, std::int64_t checkedAt, int pagesInFlight);

}  // namespace quillet
