/*
 * Builds the rival rows shown for a check, their title and their JSON form. RivalRows makes one
 * row for each result kept with the day's newest check, labels its move with RivalChange against
 * the previous complete check, then appends the watched item's own row.
 */
#include "track/rivals.h"

#include "track/track_rules.h"

namespace quillet {

std::string RivalChange(const KeptResult& result, const std::optional<CheckRecord>& previous) {
    if (!previous) {
        return "新进";
    }
    for (const KeptResult& before : previous->kept) {
        // Kept in rank order: an item listed twice compares with its better place.
        if (before.itemId == result.itemId) {
            // Rank numbers fall as an item climbs: before 5 and now 2 gives moved 3, shown as ↑3;
            // before 2 and now 5 gives ↓3.
            const int moved = before.rank - result.rank;
            if (moved > 0) {
                return "↑" + std::to_string(moved);
            }
            if (moved < 0) {
                return "↓" + std::to_string(-moved);
            }
            return "—";
        }
    }
    return "新进";
}

std::vector<std::string> RivalRowTexts::cells() const {
    return {rank, itemId, title, shop, price, sales, change};
}

std::vector<RivalRowTexts> RivalRows(const DayKept& day) {
    std::vector<RivalRowTexts> rows;
    for (const KeptResult& r : day.newest.kept) {
        rows.push_back({std::to_string(r.rank), r.itemId, r.title, r.shop, r.price, r.sales,
                        RivalChange(r, day.previous)});
    }
    const CheckRecord& own = day.newest;
    const bool found = own.outcome == CheckOutcome::Found;
    // The own row's rank is left empty unless the check found the item; its other texts are copied
    // as the check recorded them.
    rows.push_back({found ? std::to_string(own.rank) : "", own.pair.itemId, own.title, own.shop,
                    own.price, own.sales, kOwnRowChange});
    return rows;
}

std::string RivalsTitle(const RankPair& pair) {
    std::string title = "排名上方（";
    title += pair.keyword;
    title += " · ";
    title += pair.itemId;
    title += "）";
    return title;
}

std::string RivalJson(const RivalRowTexts& row) {
    // An empty rank becomes JSON null, and a non-empty one is written bare as a number; every
    // other field goes through JsonText.
    return "{\"rank\":" + (row.rank.empty() ? std::string("null") : row.rank) +
           ",\"item_id\":" + JsonText(row.itemId) + ",\"title\":" + JsonText(row.title) +
           ",\"shop\":" + JsonText(row.shop) + ",\"price\":" + JsonText(row.price) +
           ",\"sales\":" + JsonText(row.sales) + ",\"change\":" + JsonText(row.change) + "}";
}

}  // namespace quillet
