#pragma once
// Writing an exported table to the file the user chose, whole or not at all.

#include <ctime>
#include <string>
#include <string_view>

#include "export/table.h"

namespace quillet {

enum class ExportFormat { Xlsx, Csv };

// The save dialog's filters, in the order its filter index counts them.
inline constexpr const char* kXlsxFilter = "Excel 工作簿 (*.xlsx)";
inline constexpr const char* kCsvFilter = "CSV UTF-8 (*.csv)";

struct ExportTarget {
    std::string path;
    ExportFormat format = ExportFormat::Xlsx;
};

// The file a dialog answer names: a typed ".xlsx" or ".csv" (any case) decides the format;
// otherwise the chosen filter does (0 Excel, else CSV), and its extension is added.
ExportTarget TargetOf(std::string_view chosenPath, int filter);

// The proposed file name "<what>-<key>-<yyyyMMdd-HHmm>.xlsx" at that local time, made safe: the
// key is typed text (a keyword, an item address).
std::string ProposedExportName(std::string_view what, std::string_view key, std::time_t at);

// Writes the Excel workbook: one sheet named after the table, the header row bold and frozen
// with an autofilter, column widths from the list, Number cells that hold plain numbers as
// numbers, every other cell as a string (never a formula). Empty on success, else the reason.
std::string WriteXlsx(const ExportTable& table, const std::string& path);

// Writes the table to path in the format: first to a temporary file beside it, renamed over
// path only once complete, so a failure leaves no partial file and an existing file unchanged.
// Empty on success, else the reason.
std::string SaveExport(const ExportTable& table, const ExportTarget& target);

}  // namespace quillet
