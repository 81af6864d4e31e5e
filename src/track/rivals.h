#pragma once
// The rows of the results kept with a check, as `quillet track rivals` lists them: each kept
// result with its move since the previous complete check, then the watched item's own row.
// Plain data, tested with tables.

#include <optional>
#include <string>
#include <vector>

#include "track/history.h"

namespace quillet {

// 变化 of a kept result against the results the previous complete check kept, matched by item
// ID: "新进" when it was not among them (or there is no such check), "↑3" when its rank number
// fell by 3, "↓2" when it rose by 2, "—" when it stayed.
std::string RivalChange(const KeptResult& result, const std::optional<CheckRecord>& previous);

// The change text of the watched item's own row.
inline constexpr const char* kOwnRowChange = "本商品";

struct RivalRowTexts {
    std::string rank;  // empty for the item's own row when the check did not find it
    std::string itemId;
    std::string title;
    std::string shop;
    std::string price;
    std::string sales;
    std::string change;

    // The seven cells in column order: rank, item, title, shop, price, sales, change.
    std::vector<std::string> cells() const;
    friend bool operator==(const RivalRowTexts&, const RivalRowTexts&) = default;
};

// The kept results of day.newest in rank order, then the item's own row: its rank, title,
// shop, price and sales as the check recorded them (empty when it did not find the item).
std::vector<RivalRowTexts> RivalRows(const DayKept& day);

// RivalsWindow's title: "排名上方（<keyword> · <item>）".
std::string RivalsTitle(const RankPair& pair);

// One row as a JSON object with the keys rank (a number, or null when empty), item_id, title,
// shop, price, sales and change.
std::string RivalJson(const RivalRowTexts& row);

}  // namespace quillet
