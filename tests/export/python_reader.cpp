/*
 * Runs an embedded Python script under /usr/bin/python3 against an exported file and turns the
 * JSON it prints into a ReadBack. The script is written to a temporary file, its standard output
 * and error both go to a sibling ".out" file, and both files are removed before anything is
 * parsed. A nonzero exit leaves the script's whole output in error and every other field at its
 * default. For CSV the script prints only rows, so the sheet, style and width fields keep their
 * defaults.
 */
#include "python_reader.h"

#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "ui/files.h"

namespace quillet::test {

namespace {

// Prints one JSON document; each cell is [type, text].
constexpr const char* kScript = R"PY(
import csv, json, sys
kind, path = sys.argv[1], sys.argv[2]
def cell(v):
    if v is None:
        return ["e", ""]
    if isinstance(v, bool):
        return ["b", str(v)]
    if isinstance(v, (int, float)):
        return ["n", repr(v)]
    return ["s", str(v)]
out = {}
if kind == "xlsx":
    import openpyxl
    from openpyxl.utils import get_column_letter
    book = openpyxl.load_workbook(path)
    sheet = book.worksheets[0]
    out["sheet"] = sheet.title
    out["bold"] = all(c.font.b for c in sheet[1])
    out["frozen"] = sheet.freeze_panes or ""
    out["autofilter"] = sheet.auto_filter.ref or ""
    out["widths"] = [sheet.column_dimensions[get_column_letter(i + 1)].width or 0
                     for i in range(sheet.max_column)]
    out["rows"] = [[cell(v) for v in row] for row in sheet.iter_rows(values_only=True)]
else:
    with open(path, newline="", encoding="utf-8-sig") as f:
        out["rows"] = [[["s", v] if v != "" else ["e", ""] for v in row] for row in csv.reader(f)]
print(json.dumps(out))
)PY";

// Shared by ReadXlsx and ReadCsv, so kind is only ever "xlsx" or "csv". That is why it goes into
// the command unquoted while both paths are single-quoted.
ReadBack read(const std::string& kind, const std::string& path) {
    ReadBack back;
    // The process id in the name keeps test processes that run at the same time from overwriting
    // each other's script.
    const std::string script = (std::filesystem::temp_directory_path() /
                                ("quillet-reader-" + std::to_string(getpid()) + ".py"))
                                   .string();
    WriteFileBytes(script, kScript);
    const std::string output = script + ".out";
    // Debian's interpreter, which python3-openpyxl installs for; another python3 earlier on the
    // PATH may lack the module.
    const std::string command =
        "/usr/bin/python3 '" + script + "' " + kind + " '" + path + "' > '" + output + "' 2>&1";
    const int status = std::system(command.c_str());
    // A reader killed by a signal did not exit normally and is reported as -1.
    back.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The output is read before both files are removed. On failure it holds Python's traceback,
    // because stderr was redirected into the same file.
    const std::string text = ReadFileBytes(output);
    std::remove(script.c_str());
    std::remove(output.c_str());
    if (back.status != 0) {
        back.error = text;
        return back;
    }
    // Reached only on exit status 0. Output that is not JSON makes the parse throw rather than
    // return an empty ReadBack.
    const auto json = nlohmann::json::parse(text);
    back.sheet = json.value("sheet", "");
    back.headerBold = json.value("bold", false);
    back.frozen = json.value("frozen", "");
    back.autofilter = json.value("autofilter", "");
    if (json.contains("widths")) {
        // The script gives one width per column up to the sheet's last used column, with 0 where
        // no width is set.
        back.widths = json["widths"].get<std::vector<double>>();
    }
    for (const auto& row : json["rows"]) {
        std::vector<ReadCell> cells;
        for (const auto& c : row) {
            // The first character of the tag becomes ReadCell::type. The script can also tag
            // booleans with 'b', while CSV cells are only ever 's' or 'e'.
            cells.push_back({c[0].get<std::string>()[0], c[1].get<std::string>()});
        }
        back.rows.push_back(std::move(cells));
    }
    return back;
}

}  // namespace

ReadBack ReadXlsx(const std::string& path) {
    return read("xlsx", path);
}

ReadBack ReadCsv(const std::string& path) {
    return read("csv", path);
}

}  // namespace quillet::test
