#include "search/handlers.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <string>

#include "net/login_wall.h"
#include "search/page_fetcher.h"
#include "search/search_page.h"
#include "search/search_rows.h"
#include "text/read_int.h"
#include "ui/list_menus.h"
#include "ui/login_notice.h"

namespace quillet {

namespace {

const std::string kCheckCaption = "Velmara电商学院友情提示：";
const std::string kNoPageCount = "请填写查询的页数";

struct ListFeature {
    const char* keywordBox;
    const char* pagesBox;
    const char* list;
};
const ListFeature kRankingList{"编辑框_关键词", "编辑框_页数", kRankingListView};
const ListFeature kPaidPlacementList{"编辑框_直通车关键词", "编辑框_直通车页数",
                                     kPaidPlacementListView};

struct FinderFeature {
    const char* keywordBox;
    const char* idBox;
    const char* resultLabel;
    int pages;
    bool paidOnly;
    const char* missingInput;
    const char* labelPrefix;
    const char* found;
    const char* notFound;
};
const FinderFeature kRankFinder{.keywordBox = "编辑框_关键词pm",
                                .idBox = "编辑框_id",
                                .resultLabel = "透明标签jg",
                                .pages = kRankFinderPages,
                                .paidOnly = false,
                                .missingInput = "请填写关键词",
                                .labelPrefix = "综合手机端排名查询：",
                                .found = "恭喜你宝贝正常！",
                                .notFound = "手机前10屏没有找到亲的商品！"};
const FinderFeature kPaidRankFinder{.keywordBox = "编辑框_关键词ztc",
                                    .idBox = "编辑框_idztc",
                                    .resultLabel = "透明标签ztc",
                                    .pages = kPaidRankFinderPages,
                                    .paidOnly = true,
                                    .missingInput = "请填内容",
                                    .labelPrefix = "手机端直通车综合排名：",
                                    .found = "恭喜您直通车正常",
                                    .notFound = "很遗憾没有找到您的直通车"};

// Reads the page count box; false (after the message) when it is empty. A count of 0, a
// negative one or a text without a number fetches nothing.
bool readPageCount(Ui& ui, const ListFeature& feature, int& pageCount) {
    const std::string text = ui.GetControlText(feature.pagesBox);
    if (text.empty()) {
        ui.ShowMessage(kNoPageCount, 0, kCheckCaption);
        return false;
    }
    pageCount = static_cast<int>(std::clamp<long long>(ReadInt(text), 0, INT_MAX));
    return true;
}

// Tells the user once per press that the marketplace answered with a login or verification
// page: the rows listed before it stay, and no page after it was fetched.
void tellWall(Ui& ui, LoginWall wall) {
    if (wall != LoginWall::None) {
        TellLoginWall(ui, wall, 0, kCheckCaption);
    }
}

// Adds a row at the end of the list, numbered with rank, and fills the given columns.
template <class Cells>
void addRow(Ui& ui, const char* list, int rank, const Cells& cells) {
    const int row = ui.ListAddRow(list, rank - 1, std::to_string(rank));
    for (std::size_t column = 1; column < cells.size(); ++column) {
        ui.ListSetCell(list, row, static_cast<int>(column), cells[column]);
    }
}

// Lists every row that cellsOf gives (an empty optional skips the item), ranked across pages.
template <class CellsOf>
void fillList(Ui& ui, const ListFeature& feature, int pagesInFlight, CellsOf cellsOf) {
    int pageCount = 0;
    if (!readPageCount(ui, feature, pageCount)) {
        return;
    }
    ui.ListClear(feature.list);
    // Read once, so that every page answers the same question however long the fetch takes.
    const std::string keyword = ui.GetControlText(feature.keywordBox);
    int rank = 1;
    const LoginWall wall = ForEachSearchPage(keyword, pageCount, pagesInFlight,
                                             [&](int, const JsonDocument& page, long long count) {
                                                 for (long long k = 1; k <= count; ++k) {
                                                     if (auto cells = cellsOf(page, k)) {
                                                         addRow(ui, feature.list, rank, *cells);
                                                         ++rank;
                                                     }
                                                 }
                                                 return true;
                                             });
    tellWall(ui, wall);
}

void findRank(Ui& ui, const FinderFeature& feature, const FinderObserver& observer) {
    // Both boxes are read once: the scan then answers for the texts that were there when the
    // button was pressed, whatever is typed while it runs.
    const std::string keyword = ui.GetControlText(feature.keywordBox);
    const std::string itemId = keyword.empty() ? std::string() : ui.GetControlText(feature.idBox);
    if (itemId.empty()) {
        ui.ShowMessage(feature.missingInput, 0, kCheckCaption);
        return;
    }
    // One page after the other: no page after the match is requested.
    const RankWalk walk = WalkToItem(keyword, itemId, feature.paidOnly, feature.pages, 1);
    if (observer) {
        observer({keyword, itemId, feature.paidOnly, walk});
    }
    if (walk.found()) {
        ui.SetControlText(feature.resultLabel,
                          feature.labelPrefix + std::to_string(walk.position) + "名");
        ui.ShowMessage(feature.found);
    } else if (walk.wall != LoginWall::None) {
        // The pages after the wall were never seen: "not found" would claim more than is known.
        tellWall(ui, walk.wall);
    } else {
        ui.ShowMessage(feature.notFound);
    }
}

}  // namespace

void FillRankingList(Ui& ui, int pagesInFlight) {
    fillList(ui, kRankingList, pagesInFlight, [](const JsonDocument& page, long long k) {
        return std::optional(RankingRowCells(page, k));
    });
}

void FillPaidPlacementList(Ui& ui, int pagesInFlight) {
    fillList(ui, kPaidPlacementList, pagesInFlight, PaidPlacementRowCells);
}

void RankingListHandler(Ui& ui) {
    FillRankingList(ui, kListPagesInFlight);
}

void PaidPlacementListHandler(Ui& ui) {
    FillPaidPlacementList(ui, kListPagesInFlight);
}

void RankFinderHandler(Ui& ui) {
    findRank(ui, kRankFinder, {});
}

void PaidRankFinderHandler(Ui& ui) {
    findRank(ui, kPaidRankFinder, {});
}

void OpenSelectedItem(Ui& ui, const std::string& list, int idColumn) {
    const int row = ui.ListSelectedRow(list);
    ui.OpenInBrowser(ItemPageAddress(ui.ListGetCell(list, row, idColumn)));
}

void BindSearchHandlers(EventTable& events, FinderObserver observer) {
    events.bind("获取", Event::Clicked, RankingListHandler);
    events.bind("获取1", Event::Clicked, PaidPlacementListHandler);
    events.bind("获取2", Event::Clicked,
                [observer](Ui& ui) { findRank(ui, kRankFinder, observer); });
    events.bind("获取3", Event::Clicked,
                [observer](Ui& ui) { findRank(ui, kPaidRankFinder, observer); });

    events.bind(kRankingListView, Event::RightClicked, PopUpMenuRoutine(kRankingMenu));
    events.bind(kPaidPlacementListView, Event::RightClicked, PopUpMenuRoutine(kPaidPlacementMenu));
    events.bind(kOpenItem, Event::Chosen,
                [](Ui& ui) { OpenSelectedItem(ui, kRankingListView, kRankingIdColumn); });
    events.bind(kOpenPaidItem, Event::Chosen, [](Ui& ui) {
        OpenSelectedItem(ui, kPaidPlacementListView, kPaidPlacementIdColumn);
    });
}

}  // namespace quillet
