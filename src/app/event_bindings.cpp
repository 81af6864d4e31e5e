#include "app/event_bindings.h"

#include <ctime>

#include "account/handlers.h"
#include "alert/handlers.h"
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
#include "track/track.h"
#include "ui/list_menus.h"

namespace quillet {

EventTable BuildEventTable(HistoryAccess history, AccountAccess account, AlertAccess alerts) {
    EventTable events;
    const std::shared_ptr<TrackState> track = BindTrackHandlers(events, std::move(history));
    const std::shared_ptr<AccountState> accountState =
        BindAccountHandlers(events, std::move(account));
    const std::shared_ptr<AlertState> alertState = BindAlertHandlers(events, std::move(alerts));
    // A run of every watched pair from the window raises its alerts, as a timer's run does.
    track->setAfterRun([alertState](Ui& ui) { RaiseAlertsAfterRun(ui, *alertState); });
    events.bind("MainWindow", Event::Created, [track, accountState, alertState](Ui& ui) {
        // The saved settings are in force before the version check's request.
        ShowAccountPage(ui, *accountState);
        CheckVersionAtStart(ui);
        ShowWatchList(ui, *track);
        ShowAlertPage(ui, *alertState);
    });
    // The alert list's menu shares two items with the watch list's: each acts on the list
    // right-clicked last, the alert's pair on the day it was raised.
    events.bind(kAlertList, Event::RightClicked, PopUpMenuRoutine(kAlertMenu));
    const auto forAlert = [track, alertState](auto show) {
        return [track, alertState, show](Ui& ui) {
            const std::optional<AlertRecord> alert = SelectedAlert(ui, *alertState);
            if (alert) {
                show(ui, *track, *alert);
            }
        };
    };
    const Routine* trackRivals = events.find(kShowRivalsItem, Event::Chosen);
    BindSharedListItem(events, kShowRivalsItem,
                       {{kTrackList, trackRivals ? *trackRivals : Routine()},
                        {kAlertList, forAlert([](Ui& ui, TrackState& t, const AlertRecord& a) {
                             if (HistoryStore* store = t.store()) {
                                 ShowRivals(ui, *store, a.alert.pair, a.raisedAt);
                             }
                         })}});
    const Routine* trackCurve = events.find(kShowCurveItem, Event::Chosen);
    BindSharedListItem(events, kShowCurveItem,
                       {{kTrackList, trackCurve ? *trackCurve : Routine()},
                        {kAlertList, forAlert([](Ui& ui, TrackState& t, const AlertRecord& a) {
                             ShowPairCurve(ui, t, a.alert.pair);
                         })}});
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
                             ExportSource{kReviewList, ReviewExportRequest},
                             ExportSource{kAlertList, AlertExportRequest}});
    return events;
}

}  // namespace quillet
