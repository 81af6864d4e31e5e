#include "app/event_bindings.h"

#include <ctime>

#include "account/handlers.h"
#include "app/context_menus.h"
#include "app/version_check.h"
#include "chart/handlers.h"
#include "export/handlers.h"
#include "lookup/handlers.h"
#include "media/handlers.h"
#include "reviews/handlers.h"
#include "search/handlers.h"
#include "suggest/handlers.h"
#include "track/handlers.h"
#include "track/track_rules.h"

namespace quillet {

EventTable BuildEventTable(HistoryAccess history, AccountAccess account) {
    EventTable events;
    const std::shared_ptr<TrackState> track = BindTrackHandlers(events, std::move(history));
    const std::shared_ptr<AccountState> accountState =
        BindAccountHandlers(events, std::move(account));
    events.bind("MainWindow", Event::Created, [track, accountState](Ui& ui) {
        // The saved settings are in force before the version check's request.
        ShowAccountPage(ui, *accountState);
        CheckVersionAtStart(ui);
        ShowWatchList(ui, *track);
    });
    BindContextMenus(events);
    BindChartHandlers(events);
    BindLookupHandlers(events);
    BindMediaHandlers(events);
    BindReviewHandlers(events);
    // Every finder press is a check of its pair, watched or not.
    BindSearchHandlers(events, [track](const FinderResult& found) {
        CheckRecord check;
        check.pair = {found.keyword, found.itemId, found.paid ? RankKind::Paid : RankKind::Organic};
        check.checkedAt = static_cast<std::int64_t>(std::time(nullptr));
        check.outcome = OutcomeOf(found.rank > 0, found.pagesRead, found.pagesFailed);
        check.page = found.page;
        check.position = static_cast<int>(found.position);
        check.rank = static_cast<int>(found.rank);
        check.pagesRead = found.pagesRead;
        check.pagesFailed = found.pagesFailed;
        check.title = found.title;
        check.price = found.price;
        check.sales = found.sales;
        RecordCheck(*track, check);
    });
    BindSuggestHandlers(events);
    // Last: the export items wrap the right clicks every feature has bound by now.
    auto listExport = [](std::string list, std::string what, std::string keyBox) {
        return ExportSource{
            list, [list, what, keyBox](Ui& ui) {
                return ExportRequest{ListTable(ui, list), what, ui.GetControlText(keyBox)};
            }};
    };
    BindExportItems(events, {listExport(kRankingListView, "排名", "编辑框_关键词"),
                             listExport(kPaidPlacementListView, "直通车", "编辑框_直通车关键词"),
                             listExport(kSuggestionList, "联想", kSuggestKeywordBox),
                             listExport(kHotTagList, "标签", kSuggestKeywordBox),
                             ExportSource{kReviewList, ReviewExportRequest}});
    return events;
}

}  // namespace quillet
