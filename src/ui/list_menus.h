#pragma once
// The routines the features bind for their list views' pop-up menus: a right click pops a
// hidden menu up, and a copy item puts a cell of the list's selected row on the clipboard.

#include <string>
#include <vector>

#include "ui/event_table.h"
#include "ui/ui.h"

namespace quillet {

// Pops the hidden top-level menu up.
Routine PopUpMenuRoutine(std::string menu);
// Copies the cell of the selected row (the empty text when none is selected), then says so.
Routine CopySelectedCellRoutine(std::string list, int column, std::string message);

// What a menu item shared by several lists does for one of them.
struct ListItemRoute {
    std::string list;
    Routine handler;
};

// Binds an item that several lists' menus carry under one caption: each list's right click
// (bound before) first marks itself as the list the item acts on, and choosing the item runs
// that list's handler. The item does nothing before any of them was right-clicked.
void BindSharedListItem(EventTable& events, const std::string& item,
                        std::vector<ListItemRoute> routes);

}  // namespace quillet
