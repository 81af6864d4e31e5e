#include "app/event_bindings.h"

#include "app/context_menus.h"
#include "app/version_check.h"
#include "chart/handlers.h"
#include "lookup/handlers.h"
#include "media/handlers.h"
#include "reviews/handlers.h"
#include "search/handlers.h"
#include "suggest/handlers.h"

namespace quillet {

EventTable BuildEventTable() {
    EventTable events;
    events.bind("MainWindow", Event::Created, CheckVersionAtStart);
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
