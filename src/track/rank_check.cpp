/*
 * Turns a rank finder walk into a CheckRecord, either from a fresh walk made for a watched pair or
 * from a walk the finder already made. Both paths end in checkOf, which copies the walk's page,
 * position, rank, page counts and item texts, and derives the outcome from whether the item was
 * found and the read and failed page counts.
 */
#include "track/rank_check.h"

#include "search/rank_walk.h"
#include "track/track_rules.h"

namespace quillet {

namespace {

CheckRecord checkOf(const RankPair& pair, std::int64_t checkedAt, const RankWalk& walk) {
    CheckRecord record;
    record.pair = pair;
    record.checkedAt = checkedAt;
    record.outcome = OutcomeOf(walk.found(), walk.pagesRead, walk.pagesFailed);
    record.page = walk.page;
    record.position = static_cast<int>(walk.position);
    record.rank = static_cast<int>(walk.rank);
    record.pagesRead = walk.pagesRead;
    record.pagesFailed = walk.pagesFailed;
    record.title = walk.title;
    record.price = walk.price;
    record.sales = walk.sales;
    record.shop = walk.shop;
    // Each kept walk result becomes a KeptResult in the walk's order, with its rank narrowed to
    // int.
    for (const RankedResult& r : walk.kept) {
        record.kept.push_back(
            {static_cast<int>(r.rank), r.itemId, r.title, r.shop, r.price, r.sales});
    }
    return record;
}

}  // namespace

int CheckPages(RankKind kind) {
    return kind == RankKind::Paid ? kPaidRankFinderPages : kRankFinderPages;
}

CheckRecord CheckRank(const RankPair& pair, std::int64_t checkedAt, int pagesInFlight) {
    return checkOf(pair, checkedAt,
                   WalkToItem(pair.keyword, pair.itemId, pair.kind == RankKind::Paid,
                              CheckPages(pair.kind), pagesInFlight));
}

CheckRecord CheckFromFinder(const FinderResult& found, std::int64_t at) {
    return checkOf({found.keyword, found.itemId, found.paid ? RankKind::Paid : RankKind::Organic},
                   at, found.walk);
}

}  // namespace quillet
