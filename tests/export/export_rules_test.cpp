// The export rules with tables of cells, and the written files read back by real readers.

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

#include "export/save.h"
#include "export/table.h"
#include "folder_files.h"
#include "python_reader.h"
#include "text/codepage.h"
#include "ui/files.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

// Only an optional minus, digits with no extra leading zero, and an optional fraction with digits
// on both sides count as a plain number. Spaces, exponents, units, "12." and ".5" are rejected,
// and so is the 19-digit id, while 15 digits still pass.
TEST(ExportRules, PlainNumbersAreNumbersAndEverythingElseText) {
    struct Case {
        const char* cell;
        bool number;
        double value;
    };
    const Case cases[] = {
        {"12", true, 12},
        {"-3", true, -3},
        {"35.50", true, 35.5},
        {"0", true, 0},
        {"0.5", true, 0.5},
        {"", false, 0},
        {"1万+", false, 0},
        {"12.", false, 0},
        {".5", false, 0},
        {"007", false, 0},
        {"1e5", false, 0},
        {" 12", false, 0},
        {"-", false, 0},
        {"123456789012345", true, 123456789012345.0},
        {"5200000001012345678", false, 0},  // an item id past 15 digits stays exact as text
    };
    for (const Case& c : cases) {
        // value starts at -1, so a true result that never wrote it fails, even in the "0" case.
        double value = -1;
        EXPECT_EQ(ReadPlainNumber(c.cell, value), c.number) << c.cell;
        if (c.number) {
            EXPECT_EQ(value, c.value) << c.cell;
        }
    }
}

// Fields holding a comma, quote or line break are quoted, with inner quotes doubled. A field
// starting with =, +, -, @ or a tab gets a leading apostrophe, unless it is a plain number in a
// Number column.
TEST(ExportRules, CsvQuotesFieldsAndDefusesFormulas) {
    ExportTable table{"t",
                      {{"文本", 100, CellKind::Text}, {"数", 50, CellKind::Number}},
                      {{"a,b", "-5"},
                       {"say \"hi\"", "1万+"},
                       {"=SUM(A1)", "=1"},
                       {"line\r\nnext", ""},
                       {"\tx", "+7"},
                       {"@cmd", "12"}}};
    // "-5" in the Number column is a plain number and stays bare, while "+7" is not and is
    // defused. An empty field stays empty, and every line ends in CRLF after the three fixed
    // opening bytes.
    EXPECT_EQ(CsvBytes(table),
              "\xEF\xBB\xBF"
              "文本,数\r\n"
              "\"a,b\",-5\r\n"
              "\"say \"\"hi\"\"\",1万+\r\n"
              "'=SUM(A1),'=1\r\n"
              "\"line\r\nnext\",\r\n"
              "'\tx,'+7\r\n"
              "'@cmd,12\r\n");
}

TEST(ExportRules, TargetFollowsTypedExtensionThenFilter) {
    struct Case {
        const char* chosen;
        int filter;
        const char* path;
        ExportFormat format;
    };
    // A typed .xlsx or .CSV is kept and decides the format over the filter. Any other name gets
    // the filter's extension appended, even after .txt.
    const Case cases[] = {
        {"/d/a.xlsx", 1, "/d/a.xlsx", ExportFormat::Xlsx},
        {"/d/a.CSV", 0, "/d/a.CSV", ExportFormat::Csv},
        {"/d/a", 0, "/d/a.xlsx", ExportFormat::Xlsx},
        {"/d/a", 1, "/d/a.csv", ExportFormat::Csv},
        {"/d/a.txt", 1, "/d/a.txt.csv", ExportFormat::Csv},
    };
    for (const Case& c : cases) {
        const ExportTarget target = TargetOf(c.chosen, c.filter);
        EXPECT_EQ(target.path, c.path) << c.chosen;
        EXPECT_EQ(target.format, c.format) << c.chosen;
    }
}

TEST(ExportRules, ProposedNameIsSafeAndStamped) {
    // TZ fixes the local time used for the stamp, and setenv changes it for the rest of the
    // process.
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    const std::time_t at = 1797082200;  // 2026-12-12 21:30 in Shanghai
    EXPECT_EQ(ProposedExportName("排名", "连衣裙", at), "排名-连衣裙-20261212-2130.xlsx");
    // The slash and the control byte each become an underscore.
    EXPECT_EQ(ProposedExportName("排名", "a/b\x01", at), "排名-a_b_-20261212-2130.xlsx");
    // A long key is cut, on a character boundary, and the name keeps its stamp.
    std::string chinese = "a";
    // The leading "a" shifts where character boundaries fall. The keys with "a", without it and
    // with "ba" therefore make the cut land at each byte offset within a three-byte character.
    for (int i = 0; i < 90; ++i) {
        chinese += "连";
    }
    struct Case {
        std::string key;
        std::string start;
    };
    const Case cases[] = {
        {std::string(400, 'k'), "评价-kkk"},
        {chinese, "评价-a连连"},  // 292 bytes in all, and byte 250 lies inside a character
        // The cut steps back one byte, then two, to the start of a character.
        {chinese.substr(1), "评价-连连"},
        {"b" + chinese, "评价-ba连"},
        {std::string(300, '/'), "评价-___"},  // made safe byte for byte, then kept as long
    };
    for (const Case& c : cases) {
        const std::string name = ProposedExportName("评价", c.key, at);
        // Every key, however long, must give a name of at most 255 bytes that stays valid UTF-8
        // and keeps its date stamp.
        EXPECT_LE(name.size(), 255u) << name;
        EXPECT_GE(name.size(), 250u) << name;  // no more cut than the stamp needs
        EXPECT_TRUE(isValidUtf8(name)) << name;
        EXPECT_TRUE(name.starts_with(c.start)) << name;
        EXPECT_TRUE(name.ends_with("-20261212-2130.xlsx")) << name;
    }
}

class ExportFiles : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("quillet-export-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Cells every writer must carry through unchanged.
    static ExportTable hostileTable() {
        // Only 销量 is a Number column; the title and 商品ID columns are text, so an all-digit id must
        // survive as a string.
        ExportTable table{"超级列表框_排名",
                          {{"标题", 150, CellKind::Text},
                           {"销量", 50, CellKind::Number},
                           {"商品ID", 100, CellKind::Text}},
                          {}};
        const std::vector<std::string> texts = {
            "连衣裙 夏季新款",
            "好评😀👍",
            "say \"hi\"",
            "a,b,c",
            "第一行\n第二行\r\n第三",
            "=HYPERLINK(\"x\")",
            "+86 138",
            "-1-1",
            "@SUM(A1)",
            "\tindent",
            "",
            "   ",
            "1万+",
        };
        // Row i takes texts[i] as its title. Every third row's sales is "1万+" and the others are i
        // * 1000 + 7, so row 1 gives "1007". The id is 18 digits, ending in i % 10.
        for (std::size_t i = 0; i < texts.size(); ++i) {
            table.rows.push_back({texts[i], i % 3 == 0 ? "1万+" : std::to_string(i * 1000 + 7),
                                  "52000000010123456" + std::to_string(i % 10)});
        }
        // A last row adds a negative fraction for the Number column and a bare "0" id.
        table.rows.push_back({"价", "-12.5", "0"});
        return table;
    }

    fs::path folder;
};

TEST_F(ExportFiles, XlsxComesBackWithTypesTitlesAndLayout) {
    const ExportTable table = hostileTable();
    const std::string path = (folder / "表.xlsx").string();
    ASSERT_EQ(SaveExport(table, {path, ExportFormat::Xlsx}), "");
    const test::ReadBack back = test::ReadXlsx(path);
    ASSERT_EQ(back.status, 0) << back.error;
    EXPECT_EQ(back.sheet, "超级列表框_排名");
    EXPECT_TRUE(back.headerBold);
    EXPECT_EQ(back.frozen, "A2");
    // The filter spans the header and every row: 14 data rows give A1:C15.
    EXPECT_EQ(back.autofilter, "A1:C" + std::to_string(table.rows.size() + 1));
    ASSERT_EQ(back.widths.size(), 3u);
    EXPECT_GT(back.widths[0], back.widths[1]);  // 150 px against 50 px
    ASSERT_EQ(back.rows.size(), table.rows.size() + 1);
    EXPECT_EQ(back.rows[0][0].text, "标题");
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const auto& want = table.rows[r];
        const auto& got = back.rows[r + 1];
        // An empty title comes back as an empty cell, not as an empty string.
        if (want[0].empty()) {
            EXPECT_EQ(got[0].type, 'e');
        } else {
            // Line breaks come back as the sheet's LF.
            std::string lines = want[0];
            // Erasing one byte at each CRLF drops the CR, so "第二行\r\n第三" is expected back as
            // "第二行\n第三".
            for (std::size_t at; (at = lines.find("\r\n")) != std::string::npos;) {
                lines.erase(at, 1);
            }
            EXPECT_EQ(got[0].type, 's') << want[0];
            EXPECT_EQ(got[0].text, lines);
        }
        double number = 0;
        // The expected type follows ReadPlainNumber, so "-12.5" must return as a number and "1万+"
        // as text.
        if (ReadPlainNumber(want[1], number)) {
            EXPECT_EQ(got[1].type, 'n') << want[1];
            EXPECT_EQ(std::stod(got[1].text), number);
        } else {
            EXPECT_EQ(got[1].type, 's') << want[1];
            EXPECT_EQ(got[1].text, want[1]);
        }
        // Ids are text cells and must come back as the exact strings.
        EXPECT_EQ(got[2].type, 's');
        EXPECT_EQ(got[2].text, want[2]);
    }
}

TEST_F(ExportFiles, CsvComesBackCellForCellWithFormulasDefused) {
    const ExportTable table = hostileTable();
    const std::string path = (folder / "表.csv").string();
    ASSERT_EQ(SaveExport(table, {path, ExportFormat::Csv}), "");
    const Bytes bytes = ReadFileBytes(path);
    EXPECT_TRUE(bytes.starts_with("\xEF\xBB\xBF标题,销量,商品ID\r\n"));
    const test::ReadBack back = test::ReadCsv(path);
    ASSERT_EQ(back.status, 0) << back.error;
    ASSERT_EQ(back.rows.size(), table.rows.size() + 1);
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        for (std::size_t c = 0; c < 3; ++c) {
            const std::string& want = table.rows[r][c];
            double number = 0;
            // An apostrophe is expected before any cell starting with =, +, -, @, tab or CR,
            // unless it is a plain number in column 1. "-12.5" stays bare, while "-1-1" in the
            // title column is prefixed.
            const bool plain = c == 1 && ReadPlainNumber(want, number);
            const bool risky =
                !want.empty() && std::string("=+-@\t\r").find(want[0]) != std::string::npos;
            EXPECT_EQ(back.rows[r + 1][c].text, risky && !plain ? "'" + want : want)
                << r << "," << c;
        }
    }
}

// Each format overwrites a file holding other bytes. The result must start as a workbook or as the
// CSV header, and must read back in full.
TEST_F(ExportFiles, AnOldFileIsReplacedWholeAndNoTemporaryStays) {
    const ExportTable table = hostileTable();
    struct Case {
        const char* name;
        ExportFormat format;
        const char* start;
    };
    const Case cases[] = {{"old.xlsx", ExportFormat::Xlsx, "PK"},
                          {"old.csv", ExportFormat::Csv, "\xEF\xBB\xBF标题"}};
    for (const Case& c : cases) {
        const std::string path = (folder / c.name).string();
        WriteFileBytes(path, "the earlier export");
        ASSERT_EQ(SaveExport(table, {path, c.format}), "") << c.name;
        EXPECT_TRUE(ReadFileBytes(path).starts_with(c.start)) << c.name;
        const test::ReadBack back =
            c.format == ExportFormat::Xlsx ? test::ReadXlsx(path) : test::ReadCsv(path);
        ASSERT_EQ(back.status, 0) << back.error;
        EXPECT_EQ(back.rows.size(), table.rows.size() + 1) << c.name;
    }
    // Only the two targets may remain in the folder; no other file may be left beside them.
    EXPECT_EQ(test::NamesIn(folder), (std::vector<std::string>{"old.csv", "old.xlsx"}));
}

TEST_F(ExportFiles, AFailureLeavesNoFileAndKeepsTheOldOne) {
    const ExportTable table = hostileTable();
    // A folder that is a regular file: nothing can be created in it, even as root.
    const fs::path notAFolder = folder / "plain";
    WriteFileBytes(notAFolder.string(), "x");
    for (ExportFormat format : {ExportFormat::Xlsx, ExportFormat::Csv}) {
        // Every combination of format and path is tried, so each writer must return a non-empty
        // error both when the parent is a file and when it is missing.
        EXPECT_NE(SaveExport(table, {(notAFolder / "t.xlsx").string(), format}), "");
        EXPECT_NE(SaveExport(table, {(folder / "gone" / "t.csv").string(), format}), "");
    }
    // A cell past the sheet's 32,767 characters fails the workbook after the file was begun.
    const std::string old = (folder / "old.xlsx").string();
    WriteFileBytes(old, "the earlier export");
    ExportTable tooLong = table;
    // Only row 1's title is replaced, so the failure comes from that one cell while the rest of
    // the table is valid.
    tooLong.rows[1][0] = std::string(40000, 'x');
    EXPECT_NE(SaveExport(tooLong, {old, ExportFormat::Xlsx}), "");
    // The old bytes are untouched, and the listing still holds only old.xlsx and the plain file,
    // so no partial output is left.
    EXPECT_EQ(ReadFileBytes(old), "the earlier export");
    EXPECT_EQ(test::NamesIn(folder), (std::vector<std::string>{"old.xlsx", "plain"}));
}

}  // namespace
}  // namespace quillet
