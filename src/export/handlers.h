#pragma once
// The export items of the list menus: "导出表格…" after the specified items of each result
// list's menu, enabled only while the list has rows. Choosing it asks where, writes the file as
// a job and says how it went.

#include <functional>
#include <string>
#include <vector>

#include "export/table.h"
#include "ui/event_table.h"
#include "ui/ui.h"

namespace quillet {

inline constexpr const char* kExportTableItem = "导出表格…";
inline constexpr const char* kExportHistoryItem = "导出历史…";
inline constexpr const char* kExportDialogCaption = "导出表格";
inline constexpr const char* kExportFailed = "导出失败：";

// What one export writes, and what its file is proposed as ("<what>-<key>-…").
struct ExportRequest {
    ExportTable table;
    std::string what;
    std::string key;
};

// Asks where, writes the table there, and says "已导出 N 行：" + the path or "导出失败：" + the
// reason. A cancelled dialog writes nothing.
void RunExport(Ui& ui, const ExportRequest& request);

// The list's columns and every row it shows.
ExportTable ListTable(Ui& ui, const std::string& list);

// A list whose menu carries the export item, and what its export holds.
struct ExportSource {
    std::string list;
    std::function<ExportRequest(Ui&)> request;
};

// Binds the export item for these lists. Each list's right click (bound before, by its feature)
// first marks the list as the one the item exports and enables the item when the list has rows;
// one menu may serve several lists.
void BindExportItems(EventTable& events, std::vector<ExportSource> sources);

// Enables item on the list's right click when the list has rows, then runs the click bound
// before.
void EnableOnRows(EventTable& events, const std::string& list, const std::string& item);

}  // namespace quillet
