#pragma once
// Reads an exported file back with real readers: openpyxl for the workbook, Python's csv module
// for CSV. Each cell comes back with its type as the reader sees it.

#include <string>
#include <vector>

namespace quillet::test {

struct ReadCell {
    char type = 'e';   // 's' string, 'n' number, 'e' empty
    std::string text;  // the string, or the number as Python prints it
};

struct ReadBack {
    int status = -1;  // the reader's exit status; not 0 when python3 or its module is missing
    std::string error;
    std::string sheet;
    bool headerBold = false;
    std::string frozen;      // the sheet's freeze_panes, e.g. "A2"
    std::string autofilter;  // e.g. "A1:C4"
    std::vector<double> widths;
    std::vector<std::vector<ReadCell>> rows;
};

// The workbook's first sheet through openpyxl.
ReadBack ReadXlsx(const std::string& path);
// The CSV file through csv.reader after the byte-order mark.
ReadBack ReadCsv(const std::string& path);

}  // namespace quillet::test
