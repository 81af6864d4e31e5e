/*
 * Connects the result lists' right-click menus to one export item. Each list's right click records
 * which list opened the menu and enables the item by that list's row count, then runs the handler
 * bound before it. Choosing the item builds that list's request and passes it to RunExport for the
 * dialog and the write. A state object shared by the handlers, guarded by a mutex, carries the
 * chosen list from the click to the item.
 */
#include "export/handlers.h"

#include <ctime>
#include <memory>
#include <mutex>

#include "export/save.h"

namespace quillet {

namespace {

// Which list popped the export item's menu up last. The item's job starts after the right
// click's, which sets this before popping the menu.
struct ExportMenuState {
    std::mutex mutex;
    // -1 means no list has been right-clicked yet; choosing the item then does nothing.
    int source = -1;
};

}  // namespace

void RunExport(Ui& ui, const ExportRequest& request) {
    const std::string proposed = ProposedExportName(request.what, request.key, std::time(nullptr));
    const std::optional<Ui::SaveChoice> choice =
        ui.AskSaveFile(kExportDialogCaption, proposed, {kXlsxFilter, kCsvFilter});
    // A cancelled dialog gives no choice, and an empty path is treated the same way, so nothing is
    // written.
    if (!choice || choice->path.empty()) {
        return;
    }
    const ExportTarget target = TargetOf(choice->path, choice->filter);
    const std::string error = SaveExport(request.table, target);
    if (!error.empty()) {
        ui.ShowMessage(kExportFailed + error, 48, "信息：");
        return;
    }
    ui.ShowMessage("已导出 " + std::to_string(request.table.rows.size()) + " 行：" + target.path);
}

ExportTable ListTable(Ui& ui, const std::string& list) {
    ExportTable table{list, ListColumns(list), ui.ListRows(list)};
    for (auto& row : table.rows) {
        // Each row is padded with empty cells or cut to the column count, so short rows never
        // shift cells out of their columns.
        row.resize(table.columns.size());
    }
    return table;
}

void EnableOnRows(EventTable& events, const std::string& list, const std::string& item) {
    const Routine* bound = events.find(list, Event::RightClicked);
    // The click bound before is copied into the new handler and run after the enable step, so the
    // list's own menu behaviour is kept.
    Routine prior = bound ? *bound : Routine();
    events.bind(list, Event::RightClicked, [list, item, prior](Ui& ui) {
        ui.SetMenuItemEnabled(item, ui.ListRowCount(list) > 0);
        if (prior) {
            prior(ui);
        }
    });
}

void BindExportItems(EventTable& events, std::vector<ExportSource> sources) {
    auto state = std::make_shared<ExportMenuState>();
    auto shared = std::make_shared<const std::vector<ExportSource>>(std::move(sources));
    for (std::size_t i = 0; i < shared->size(); ++i) {
        const std::string& list = (*shared)[i].list;
        const Routine* bound = events.find(list, Event::RightClicked);
        Routine prior = bound ? *bound : Routine();
        events.bind(list, Event::RightClicked, [state, list, index = int(i), prior](Ui& ui) {
            {
                std::lock_guard lock(state->mutex);
                state->source = index;
            }
            ui.SetMenuItemEnabled(kExportTableItem, ui.ListRowCount(list) > 0);
            if (prior) {
                prior(ui);
            }
        });
    }
    events.bind(kExportTableItem, Event::Chosen, [state, shared](Ui& ui) {
        int source = -1;
        {
            std::lock_guard lock(state->mutex);
            source = state->source;
        }
        if (source < 0) {
            return;
        }
        const ExportRequest request = (*shared)[static_cast<std::size_t>(source)].request(ui);
        // A request with no rows writes no file and shows no message.
        if (!request.table.rows.empty()) {
            RunExport(ui, request);
        }
    });
}

}  // namespace quillet
