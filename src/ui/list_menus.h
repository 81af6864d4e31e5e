#pragma once
// The routines the features bind for their list views' pop-up menus: a right click pops a
// hidden menu up, and a copy item puts a cell of the list's selected row on the clipboard.

#include <string>

#include "ui/ui.h"

namespace quillet {

// Pops the hidden top-level menu up.
Routine PopUpMenuRoutine(std::string menu);
// Copies the cell of the selected row (the empty text when none is selected), then says so.
Routine CopySelectedCellRoutine(std::string list, int column, std::string message);

}  // namespace quillet
