/*
 * Builds the column list of a main-window list and writes an ExportTable as CSV. ListColumns takes
 * a list's columns from the window table and marks as Number those whose (list, title) pair is in
 * numericColumns. CsvText writes the header row and then each data row through appendRow.
 * appendRow fits each row to the column count, passes each cell through CsvCellText and then
 * through appendField for quoting. CsvBytes is CsvText with the byte-order mark in front.
 */
#include "export/table.h"

#include <charconv>
#include <set>
#include <utility>

#include "ui/window_table.h"

namespace quillet {

namespace {

// The titles of the columns that hold numbers, per list. Item ids are not among them: they pass
// 15 significant digits in places and would come back rounded.
const std::set<std::pair<std::string_view, std::string_view>>& numericColumns() {
    // A function-local static, built once on first use. The views point at string literals, so
    // they never dangle. A title counts as a number only together with its list: "排名" is numeric
    // in two lists and nowhere else.
    static const std::set<std::pair<std::string_view, std::string_view>> columns{
        {"超级列表框_排名", "排名"},     {"超级列表框_排名", "销量"},
        {"超级列表框_排名", "累计评价"}, {"超级列表框_排名", "一口价"},
        {"超级列表框_排名", "折后价"},   {"超级列表框_直通车", "排名"},
        {"超级列表框_直通车", "销量"},   {"超级列表框关键词1", "序号"},
        {"超级列表框关键词1", "搜索量"}, {"超级列表框1", "序号"},
        {"超级列表框_评价", "序号"},     {"超级列表框_跟踪", "序号"},
        {"超级列表框_跟踪", "最新排名"}, {"超级列表框_跟踪", "最好排名"},
    };
    return columns;
}

bool needsQuotes(std::string_view field) {
    // These four characters are the ones that would split a field or a record if written bare.
    return field.find_first_of(",\"\r\n") != std::string_view::npos;
}

void appendField(std::string& out, std::string_view field) {
    if (!needsQuotes(field)) {
        out += field;
        return;
    }
    // Inner quotes are doubled inside the surrounding pair: a"b becomes "a""b".
    out += '"';
    for (char c : field) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

void appendRow(std::string& out, const std::vector<std::string>& cells,
               const std::vector<ExportColumn>& columns, bool header) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        // A row shorter than the columns gets empty fields, and cells past the last column are
        // dropped, so every line has exactly columns.size() fields.
        const std::string_view cell = i < cells.size() ? std::string_view(cells[i]) : "";
        // Titles go through as Text, so the number test never applies to them, but the formula
        // guard still does.
        appendField(out, CsvCellText(cell, header ? CellKind::Text : columns[i].kind));
    }
    // CRLF ends every row, the last one included.
    out += "\r\n";
}

}  // namespace

std::vector<ExportColumn> ListColumns(std::string_view list) {
    std::vector<ExportColumn> columns;
    const ControlDef* def = mainWindowDef().find(list);
    // An unknown name or a control that is not a list view gives no columns.
    if (def == nullptr || def->kind != ControlKind::ListView) {
        return columns;
    }
    for (const Column& c : def->columns) {
        const bool number = numericColumns().count({list, c.title}) != 0;
        columns.push_back(
            {std::string(c.title), c.width, number ? CellKind::Number : CellKind::Text});
    }
    return columns;
}

bool ReadPlainNumber(std::string_view cell, double& value) {
    std::size_t i = 0;
    if (i < cell.size() && cell[i] == '-') {
        ++i;
    }
    int digits = 0;
    int significant = 0;
    bool dot = false;
    bool leading = true;
    for (; i < cell.size(); ++i) {
        const char c = cell[i];
        // A dot is taken once and only after a digit, so ".5" and "1.2.3" fail. Any other
        // non-digit, such as "e", "+" or "inf", fails below, which from_chars alone would accept.
        if (c == '.' && !dot && digits > 0) {
            dot = true;
            continue;
        }
        if (c < '0' || c > '9') {
            return false;
        }
        ++digits;
        if (c != '0') {
            leading = false;
        }
        if (!leading) {
            ++significant;
        }
    }
    // digits is tested first, so back() is never read on an empty cell or a lone "-". Leading
    // zeros don't count toward the 15: "0.000123" has 3 significant digits.
    if (digits == 0 || cell.back() == '.' || significant > 15) {
        return false;
    }
    // A leading zero ("007") is a code, not a number: it would lose its zeros.
    const std::size_t first = cell[0] == '-' ? 1 : 0;
    // "0" and "-0.5" pass this check; "007" and "-012" fail it.
    if (cell.size() > first + 1 && cell[first] == '0' && cell[first + 1] != '.') {
        return false;
    }
    const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
    // The whole cell must be consumed, or the text is kept as text.
    return error == std::errc() && end == cell.data() + cell.size();
}

std::string CsvCellText(std::string_view cell, CellKind kind) {
    double number = 0;
    // A plain number is kept as it is, so "-3" in a Number column has no apostrophe, while the
    // same text in a Text column becomes "'-3".
    if (kind == CellKind::Number && ReadPlainNumber(cell, number)) {
        return std::string(cell);
    }
    // An empty cell is never guarded.
    if (!cell.empty() && std::string_view("=+-@\t\r").find(cell[0]) != std::string_view::npos) {
        // Appended, not "'" + text: GCC 12 gives a false -Wrestrict for that at -O3.
        std::string guarded = "'";
        guarded.append(cell);
        return guarded;
    }
    return std::string(cell);
}

std::string CsvBytes(const ExportTable& table) {
    // The mark comes once, in front of the header row.
    return "\xEF\xBB\xBF" + CsvText(table);
}

std::string CsvText(const ExportTable& table) {
    std::string out;
    std::vector<std::string> titles;
    for (const ExportColumn& c : table.columns) {
        titles.push_back(c.title);
    }
    // The titles are copied from the columns, so the header has as many fields as every data row.
    appendRow(out, titles, table.columns, true);
    for (const auto& row : table.rows) {
        appendRow(out, row, table.columns, false);
    }
    return out;
}

}  // namespace quillet
