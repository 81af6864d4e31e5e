#include "app/event_bindings.h"

#include "app/context_menus.h"
#include "app/version_check.h"
#include "chart/handlers.h"
#include "lookup/handlers.h"
#include "media/handlers.h"
#include "reviews/handlers.h"
#include "search/handlers.h"
#include "suggest/handlers.h"
#include "track/handlers.h"

namespace quillet {

EventTable BuildEventTable(HistoryAccess history) {
    EventTable events;
    const std::shared_ptr<TrackState> track = BindTrackHandlers(events, std::move(history));
    events.bind("MainWindow", Event::Created, [track](Ui& ui) {
        CheckVersionAtStart(ui);
        ShowWatchList(ui, *track);
    });
    BindContextMenus(events);
    BindChartHandlers(events);
    BindLookupHandlers(events);
    BindMediaHandlers(events);
    BindReviewHandlers(events);
    BindSearchHandlers(events);
    BindSuggestHandlers(events);
    return events;
}

}  // namespace quillet
