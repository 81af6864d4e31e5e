/*
 * Builds the routines bound to list views' pop-up menus. BindSharedListItem lets one menu item
 * serve several lists: it wraps each list's right-click routine so that the list first records its
 * index in a shared, mutex-guarded slot and then runs the routine bound before it, and the item's
 * Chosen routine reads that slot to pick the handler. Both kinds of closure share one const vector
 * of routes.
 */
#include "ui/list_menus.h"

#include <memory>
#include <mutex>

namespace quillet {

Routine PopUpMenuRoutine(std::string menu) {
    return [menu = std::move(menu)](Ui& ui) { ui.PopUpMenu(menu); };
}

Routine CopySelectedCellRoutine(std::string list, int column, std::string message) {
    return [list = std::move(list), column, message = std::move(message)](Ui& ui) {
        const int row = ui.ListSelectedRow(list);
        ui.SetClipboardText(ui.ListGetCell(list, row, column));
        ui.ShowMessage(message);
    };
}

void BindSharedListItem(EventTable& events, const std::string& item,
                        std::vector<ListItemRoute> routes) {
    struct Marked {
        std::mutex mutex;
        int route = -1;
    };
    auto marked = std::make_shared<Marked>();
    auto shared = std::make_shared<const std::vector<ListItemRoute>>(std::move(routes));
    for (std::size_t i = 0; i < shared->size(); ++i) {
        const std::string& list = (*shared)[i].list;
        const Routine* bound = events.find(list, Event::RightClicked);
        // The earlier right-click routine is kept and run after the mark, so the list's own pop-up
        // still appears; an empty Routine stands in when none was bound.
        Routine prior = bound ? *bound : Routine();
        events.bind(list, Event::RightClicked, [marked, index = int(i), prior](Ui& ui) {
            {
                std::lock_guard lock(marked->mutex);
                // The mark is the last list right-clicked: with lists A at 0 and B at 1,
                // right-clicking B and then choosing the item runs B's handler.
                marked->route = index;
            }
            if (prior) {
                prior(ui);
            }
        });
    }
    events.bind(item, Event::Chosen, [marked, shared](Ui& ui) {
        int route = -1;
        {
            std::lock_guard lock(marked->mutex);
            route = marked->route;
        }
        // The route stays -1 until any list is right-clicked, and a route with an empty handler
        // does nothing.
        if (route >= 0 && (*shared)[static_cast<std::size_t>(route)].handler) {
            (*shared)[static_cast<std::size_t>(route)].handler(ui);
        }
    });
}

}  // namespace quillet
