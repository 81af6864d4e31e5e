#include "ui/list_menus.h"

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

}  // namespace quillet
