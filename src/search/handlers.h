#pragma once
// The search tab handlers: the ranking list (获取), the paid-placement list (获取1), the two
// rank finders (获取2, 获取3) and the two result lists' menus, which open a row's item page.

#include <functional>
#include <string>

#include "search/rank_walk.h"
#include "ui/event_table.h"
#include "ui/ui.h"

namespace quillet {

inline constexpr const char* kRankingListView = "超级列表框_排名";
inline constexpr const char* kPaidPlacementListView = "超级列表框_直通车";
inline constexpr const char* kRankingMenu = "手机综合查询";
inline constexpr const char* kPaidPlacementMenu = "直通车综合查询";
inline constexpr const char* kOpenItem = "打开商品";
inline constexpr const char* kOpenPaidItem = "打开直通车商品";
// The "商品ID" column of each list.
inline constexpr int kRankingIdColumn = 8;
inline constexpr int kPaidPlacementIdColumn = 4;

// Requests the two result lists keep in flight at once.
inline constexpr int kListPagesInFlight = 4;
// Pages the two rank finders scan at most.
inline constexpr int kRankFinderPages = 10;
inline constexpr int kPaidRankFinderPages = 20;

// What one press of a rank finder found, for a history of them: the boxes' texts and the walk.
struct FinderResult {
    std::string keyword;
    std::string itemId;
    bool paid = false;
    RankWalk walk;
};
using FinderObserver = std::function<void(const FinderResult&)>;

// Clicked handlers, as bound by BindSearchHandlers (these two without an observer).
void RankingListHandler(Ui& ui);
void PaidPlacementListHandler(Ui& ui);
void RankFinderHandler(Ui& ui);
void PaidRankFinderHandler(Ui& ui);

// The two lists with a chosen number of requests in flight (1: one page after the other);
// the handlers use kListPagesInFlight.
void FillRankingList(Ui& ui, int pagesInFlight);
void FillPaidPlacementList(Ui& ui, int pagesInFlight);

// Opens the item page of the list's selected row (an empty ID when none is selected).
void OpenSelectedItem(Ui& ui, const std::string& list, int idColumn);

// observer, when given, hears of every finder press that read its boxes.
void BindSearchHandlers(EventTable& events, FinderObserver observer = {});

}  // namespace quillet
