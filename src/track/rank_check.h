#pragma once
// One rank check of a watched keyword and item: the walk of the rank finders, recorded. No Qt,
// no window: the check runs inside a job (the window's or the command line's) and gives a
// record for the history.

#include <cstdint>

#include "search/handlers.h"
#include "track/history.h"

namespace quillet {

// Pages a check reads at most, as the two rank finders scan them.
int CheckPages(RankKind kind);

// Checks one pair: the rank finder's walk (WalkToItem) for that keyword and item. Organic
// checks read pages 1 to 10 of the mobile search; paid checks pages 1 to 20, where only paid
// placements match. Up to pagesInFlight pages are requested at once. Throws StopRequested once
// the calling job is stopped, with every helper thread joined.
CheckRecord CheckRank(const RankPair& pair, std::int64_t checkedAt, int pagesInFlight);

// A finder press as a check of its pair, made at `at`.
CheckRecord CheckFromFinder(const FinderResult& found, std::int64_t at);

}  // namespace quillet
