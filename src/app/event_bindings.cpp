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
#include "track/rank_check.h"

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
        RecordCheck(*track, CheckFromFinder(found, static_cast<std::int64_t>(std::time(nullptr))));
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
