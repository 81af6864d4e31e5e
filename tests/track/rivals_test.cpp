// The rows of a check's kept results: each result's move since the previous complete check, and
// the watched item's own row at the end.
#include "track/rivals.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillet {
namespace {

// A result whose cells are all built from its id, so rows can be told apart by id alone.
KeptResult kept(int rank, const std::string& id) {
    return {rank, id, "标题" + id, "店铺" + id, "59.00", "1" + id};
}

// A record of one fixed organic pair with only the outcome, rank and kept results set; the rest
// keep their defaults.
CheckRecord withKept(CheckOutcome outcome, int rank, std::vector<KeptResult> results) {
    CheckRecord c;
    c.pair = {"连衣裙", "888", RankKind::Organic};
    c.outcome = outcome;
    c.rank = rank;
    c.kept = std::move(results);
    return c;
}

// The previous check keeps a at 3, b at 7 and 12, and c at 9. So a now at 1 moved up 3 - 1 = 2, c
// now at 10 moved down 1, and items are matched by id, never by rank.
TEST(Rivals, ChangeAgainstThePreviousCompleteChecksResults) {
    const CheckRecord previous = withKept(
        CheckOutcome::Found, 20, {kept(3, "a"), kept(7, "b"), kept(9, "c"), kept(12, "b")});
    struct Case {
        const char* name;
        KeptResult now;
        std::optional<CheckRecord> previous;
        std::string change;
    };
    const Case cases[] = {
        {"moved up", kept(1, "a"), previous, "↑2"},
        {"moved down", kept(10, "c"), previous, "↓1"},
        {"same rank", kept(3, "a"), previous, "—"},
        // An item listed twice before compares with its better place.
        {"listed twice before", kept(7, "b"), previous, "—"},
        {"not kept before", kept(2, "d"), previous, "新进"},
        {"matched by item, not by rank", kept(7, "x"), previous, "新进"},
        {"no complete check before", kept(3, "a"), std::nullopt, "新进"},
        {"a previous check that kept nothing", kept(3, "a"),
         withKept(CheckOutcome::NotFound, 0, {}), "新进"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RivalChange(c.now, c.previous), c.change);
    }
}

// Rows follow the kept order and compare with the second record of the day: a going from 2 to 1 is
// ↑1 and b is new. The last row is the item's own, with its rank and its cells from the record.
TEST(Rivals, RowsComeInRankOrderAndEndWithTheItemsOwn) {
    CheckRecord found = withKept(CheckOutcome::Found, 5, {kept(1, "a"), kept(4, "b")});
    found.title = "我的标题";
    found.shop = "我的店";
    found.price = "9.90";
    found.sales = "300";
    const DayKept day{found, withKept(CheckOutcome::Found, 6, {kept(2, "a")})};
    EXPECT_EQ(RivalRows(day), (std::vector<RivalRowTexts>{
                                  {"1", "a", "标题a", "店铺a", "59.00", "1a", "↑1"},
                                  {"4", "b", "标题b", "店铺b", "59.00", "1b", "新进"},
                                  {"5", "888", "我的标题", "我的店", "9.90", "300", "本商品"},
                              }));

    // Not found: page 1's results, and the item's row without a rank.
    const DayKept missing{withKept(CheckOutcome::NotFound, 0, {kept(1, "a")}), std::nullopt};
    EXPECT_EQ(RivalRows(missing), (std::vector<RivalRowTexts>{
                                      {"1", "a", "标题a", "店铺a", "59.00", "1a", "新进"},
                                      {"", "888", "", "", "", "", "本商品"},
                                  }));
    // An empty rank becomes JSON null and a present one a bare number; the other cells stay
    // strings.
    EXPECT_EQ(RivalJson(RivalRows(missing)[1]),
              R"({"rank":null,"item_id":"888","title":"","shop":"","price":"","sales":"",)"
              R"("change":"本商品"})");
    const RivalRowTexts quoted{"3", "1", "标\"题\\", "店", "1.00", "2", "—"};
    // Quotes and backslashes inside cells are escaped.
    EXPECT_EQ(RivalJson(quoted),
              R"({"rank":3,"item_id":"1","title":"标\"题\\","shop":"店","price":"1.00",)"
              R"("sales":"2","change":"—"})");
}

}  // namespace
}  // namespace quillet
