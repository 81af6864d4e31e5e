#include "export/save.h"

#include <xlsxwriter.h>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "text/file_error.h"
#include "text/text_util.h"
#include "ui/files.h"

namespace quillet {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Sheet names are at most 31 characters and exclude []:*?/\ ; the list names hold none, but a
// name is cut on a character boundary all the same.
std::string sheetName(const std::string& name) {
    std::string out;
    int characters = 0;
    for (std::size_t i = 0; i < name.size() && characters < 31;) {
        std::size_t length = 1;
        const auto lead = static_cast<unsigned char>(name[i]);
        if (lead >= 0xF0) {
            length = 4;
        } else if (lead >= 0xE0) {
            length = 3;
        } else if (lead >= 0xC0) {
            length = 2;
        }
        std::string piece = name.substr(i, length);
        if (piece.size() == 1 && std::strchr("[]:*?/\\", piece[0]) != nullptr) {
            piece = "_";
        }
        out += piece;
        i += length;
        ++characters;
    }
    return out.empty() ? "Sheet1" : out;
}

// A sheet cell breaks lines with LF alone; a CR would be stored as the escape _x000D_, which
// readers other than Excel show as such.
std::string sheetText(const std::string& text) {
    if (text.find('\r') == std::string::npos) {
        return text;
    }
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                continue;
            }
            out += '\n';
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string xlsxError(lxw_error error) {
    return lxw_strerror(error);
}

std::string writeFile(const std::string& path, const std::string& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return FileErrorText(errno);
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const int writeErrno = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written) {
        return FileErrorText(writeErrno);
    }
    if (!closed) {
        return FileErrorText(errno);
    }
    return {};
}

// Puts the written file on the disk before it replaces the target: a rename that reaches the
// disk before the data would leave an empty file after a power loss.
std::string syncFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return FileErrorText(errno);
    }
    const bool synced = fsync(fd) == 0;
    const int syncErrno = errno;
    close(fd);
    return synced ? std::string() : FileErrorText(syncErrno);
}

}  // namespace

ExportTarget TargetOf(std::string_view chosenPath, int filter) {
    ExportTarget target{std::string(chosenPath),
                        filter == 0 ? ExportFormat::Xlsx : ExportFormat::Csv};
    const std::string name = lower(chosenPath);
    if (endsWith(name, ".xlsx")) {
        target.format = ExportFormat::Xlsx;
    } else if (endsWith(name, ".csv")) {
        target.format = ExportFormat::Csv;
    } else {
        target.path += target.format == ExportFormat::Xlsx ? ".xlsx" : ".csv";
    }
    return target;
}

std::string ProposedExportName(std::string_view what, std::string_view key, std::time_t at) {
    std::tm local{};
    localtime_r(&at, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M", &local);
    constexpr std::string_view extension = ".xlsx";
    // A long key is cut on a character boundary to what leaves room for the rest, so the name
    // keeps its stamp and extension within the 255 bytes a file name may have. Making the name
    // safe replaces bytes one for one and keeps the length.
    const std::size_t rest = what.size() + 2 + std::strlen(stamp) + extension.size();
    const std::size_t room = rest < 255 ? 255 - rest : 0;
    if (key.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && !isCharStart(key[cut])) {
            --cut;
        }
        key = key.substr(0, cut);
    }
    std::string name(what);
    if (!key.empty()) {
        name += "-";
        name += key;
    }
    name += "-";
    name += stamp;
    return SafeFileName(name) + std::string(extension);
}

std::string WriteXlsx(const ExportTable& table, const std::string& path) {
    lxw_workbook* workbook = workbook_new(path.c_str());
    if (workbook == nullptr) {
        // It only allocates here; the file is made when the workbook is closed.
        return FileErrorText(ENOMEM);
    }
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, sheetName(table.sheet).c_str());
    lxw_format* bold = workbook_add_format(workbook);
    format_set_bold(bold);
    lxw_error failed = LXW_NO_ERROR;
    auto check = [&failed](lxw_error error) {
        if (failed == LXW_NO_ERROR && error != LXW_NO_ERROR) {
            failed = error;
        }
    };
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        const auto column = static_cast<lxw_col_t>(c);
        // A list width in pixels over the width of one character of the default font.
        check(worksheet_set_column(sheet, column, column, table.columns[c].width / 7.0, nullptr));
        check(worksheet_write_string(sheet, 0, column, table.columns[c].title.c_str(), bold));
    }
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const auto row = static_cast<lxw_row_t>(r + 1);
        const auto& cells = table.rows[r];
        for (std::size_t c = 0; c < table.columns.size() && c < cells.size(); ++c) {
            const auto column = static_cast<lxw_col_t>(c);
            const std::string& cell = cells[c];
            if (cell.empty()) {
                continue;
            }
            double number = 0;
            if (table.columns[c].kind == CellKind::Number && ReadPlainNumber(cell, number)) {
                check(worksheet_write_number(sheet, row, column, number, nullptr));
            } else {
                check(worksheet_write_string(sheet, row, column, sheetText(cell).c_str(), nullptr));
            }
        }
    }
    if (!table.columns.empty()) {
        check(worksheet_autofilter(sheet, 0, 0, static_cast<lxw_row_t>(table.rows.size()),
                                   static_cast<lxw_col_t>(table.columns.size() - 1)));
    }
    worksheet_freeze_panes(sheet, 1, 0);
    const lxw_error closed = workbook_close(workbook);
    if (failed != LXW_NO_ERROR) {
        return xlsxError(failed);
    }
    if (closed != LXW_NO_ERROR) {
        return closed == LXW_ERROR_CREATING_XLSX_FILE ? FileErrorText(errno) : xlsxError(closed);
    }
    return {};
}

std::string SaveExport(const ExportTable& table, const ExportTarget& target) {
    // The temporary name is reserved in the target's own folder, so the rename never crosses a
    // file system and the target is replaced in one step. open() applies the umask, so the
    // file ends as an ordinary document.
    std::random_device seed;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary =
            JoinPath(folderOf(target.path), ".quillet-export-" + std::to_string(seed()) + ".part");
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            return FileErrorText(errno);
        }
    }
    if (fd < 0) {
        return FileErrorText(errno);
    }
    close(fd);
    std::string error = target.format == ExportFormat::Xlsx ? WriteXlsx(table, temporary)
                                                            : writeFile(temporary, CsvBytes(table));
    if (error.empty()) {
        error = syncFile(temporary);
    }
    if (error.empty()) {
        if (std::rename(temporary.c_str(), target.path.c_str()) != 0) {
            error = FileErrorText(errno);
        }
    }
    if (!error.empty()) {
        std::remove(temporary.c_str());
    }
    return error;
}

}  // namespace quillet
