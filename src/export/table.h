#pragma once
// A list as it leaves the program: the column titles, widths and kinds of one list, and its
// rows as the list shows them. Both writers take this, so the CSV and the sheet always agree.

#include <string>
#include <string_view>
#include <vector>

namespace quillet {

enum class CellKind {
    Text,    // always written as a string, whatever it starts with
    Number,  // written as a number when the cell holds a plain decimal number
};

struct ExportColumn {
    std::string title;
    int width = 0;  // in pixels, as the list shows it
    CellKind kind = CellKind::Text;
};

struct ExportTable {
    std::string sheet;  // the list's name
    std::vector<ExportColumn> columns;
    std::vector<std::vector<std::string>> rows;  // each as long as columns
};

// The columns of a list of MainWindow from the window table, with the columns that hold numbers
// marked; empty for a name that is no list.
std::vector<ExportColumn> ListColumns(std::string_view list);

// The number a Number cell is written as, when it is a plain decimal number ("12", "-3",
// "35.50"). Texts such as "1万+" or "", and numbers past 15 significant digits, which a
// spreadsheet would round, stay text.
bool ReadPlainNumber(std::string_view cell, double& value);

// The text a cell is written as in CSV: a text that a spreadsheet would run as a formula (it
// begins with = + - @ TAB or CR) gets a leading apostrophe; a plain number in a Number column
// stays as it is.
std::string CsvCellText(std::string_view cell, CellKind kind);

// The CSV text: CRLF line ends, the header row first, each cell as CsvCellText gives it, fields
// with a comma, quote, CR or LF quoted and their quotes doubled. No byte-order mark: for a
// stream such as standard output.
std::string CsvText(const ExportTable& table);
// The CSV file: CsvText after a UTF-8 byte-order mark, which spreadsheets need to read UTF-8.
std::string CsvBytes(const ExportTable& table);

}  // namespace quillet
