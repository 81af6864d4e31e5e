// The export items of the list menus on FakeUi with the program's own event table: each list
// exports itself through the save dialog, and an empty list offers a disabled item.

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/event_bindings.h"
#include "export/handlers.h"
#include "fake_ui.h"
#include "folder_files.h"
#include "python_reader.h"
#include "reviews/review_answer.h"
#include "ui/files.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

// Each test builds the program's full event table and a fresh FakeUi over it. Files go to a
// temporary folder named after the process id and the test, so runs and tests never share files.
class ExportHandlers : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("quillet-export-ui-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removing the folder first clears anything an aborted earlier run left there, so
        // NamesIn(folder) can expect an empty folder.
        fs::remove_all(folder);
        fs::create_directories(folder);
        events = BuildEventTable({});
        ui = std::make_unique<FakeUi>(&events);
    }
    void TearDown() override {
        // ui holds the address of events and must not outlive it; resetting it here also ends it
        // before the folder is removed.
        ui.reset();
        fs::remove_all(folder);
    }

    // Each inner vector becomes one new row, with cell c going to column c; a row may have fewer
    // cells than the list has columns.
    void fill(const std::string& list, const std::vector<std::vector<std::string>>& rows) {
        for (const auto& cells : rows) {
            const int row = ui->ListAddRow(list);
            for (std::size_t c = 0; c < cells.size(); ++c) {
                ui->ListSetCell(list, row, static_cast<int>(c), cells[c]);
            }
        }
    }
    // Right-clicks the list, chooses the export item and answers the dialog.
    void exportList(const std::string& list, const std::string& path, int filter) {
        // The save answer and the menu choice are queued before the right click because the
        // handler uses them while fire runs. The ASSERT only returns from this helper; the calling
        // test carries on.
        ui->setNextSaveFile(path, filter);
        ui->setNextMenuChoice(kExportTableItem);
        ASSERT_TRUE(ui->fire(list, Event::RightClicked));
    }
    // Returns "" when no message was shown, so a missing message fails the comparison instead of
    // reading past an empty vector.
    std::string lastMessage() const {
        const auto messages = ui->messages();
        return messages.empty() ? "" : messages.back().text;
    }

    fs::path folder;
    EventTable events;
    std::unique_ptr<FakeUi> ui;
};

TEST_F(ExportHandlers, EachListExportsItsOwnRowsWithItsNumericColumns) {
    struct Case {
        const char* list;
        const char* keyBox;
        std::vector<std::string> row;
        std::string proposedStart;
        // 'n' marks a number and 's' a string; later tests also meet 'e' for an empty cell.
        std::vector<char> types;  // as openpyxl reads the row back
    };
    // In the ranking row, "1万+" and the 18-digit item id stay text, "99.00" and "88.5" become
    // numbers, and "=连衣裙" stays a plain string.
    const std::vector<Case> cases = {
        {"超级列表框_排名",
         "编辑框_关键词",
         {"1", "=连衣裙", "1万+", "35", "店", "天猫", "99.00", "88.5", "520000000101234567",
          "杭州"},
         "排名-连衣裙-",
         {'n', 's', 's', 'n', 's', 's', 'n', 'n', 's', 's'}},
        {"超级列表框_直通车",
         "编辑框_直通车关键词",
         {"2", "标题", "300", "店", "520000000101", "淘宝", "广州"},
         "直通车-连衣裙-",
         {'n', 's', 'n', 's', 's', 's', 's'}},
        {"超级列表框关键词1",
         "编辑框1",
         {"1", "连衣裙女", "12345"},
         "联想-连衣裙-",
         {'n', 's', 'n'}},
        {"超级列表框1", "编辑框1", {"1", "热", "-夏季"}, "标签-连衣裙-", {'n', 's', 's'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        // The key box is typed before each export because the proposed name is built from a list
        // prefix and this key, such as 排名-连衣裙-.
        ui->type(c.keyBox, "连衣裙");
        fill(c.list, {c.row});
        const std::string path = (folder / (std::string(c.list) + ".xlsx")).string();
        exportList(c.list, path, 0);
        ASSERT_FALSE(ui->saveDialogs().empty());
        const auto dialog = ui->saveDialogs().back();
        EXPECT_TRUE(dialog.proposedName.starts_with(c.proposedStart)) << dialog.proposedName;
        EXPECT_EQ(dialog.filters,
                  (std::vector<std::string>{"Excel 工作簿 (*.xlsx)", "CSV UTF-8 (*.csv)"}));
        EXPECT_EQ(lastMessage(), "已导出 1 行：" + path);
        const test::ReadBack back = test::ReadXlsx(path);
        ASSERT_EQ(back.status, 0) << back.error;
        EXPECT_EQ(back.sheet, c.list);
        // One header row plus the single filled row.
        ASSERT_EQ(back.rows.size(), 2u);
        ASSERT_EQ(back.rows[1].size(), c.row.size());
        for (std::size_t i = 0; i < c.row.size(); ++i) {
            EXPECT_EQ(back.rows[1][i].type, c.types[i]) << i;
            // Only text cells are compared by content; numeric cells are checked by type alone.
            if (c.types[i] == 's') {
                EXPECT_EQ(back.rows[1][i].text, c.row[i]);
            }
        }
    }
}

// Both lists are filled, but exporting 超级列表框1 must write only its own single row. The file is then
// compared byte for byte, including the header names and CRLF line ends.
TEST_F(ExportHandlers, TheSuggestionMenuExportsTheListThatPoppedItUp) {
    fill("超级列表框关键词1", {{"1", "词", "10"}, {"2", "词二", "20"}});
    fill("超级列表框1", {{"1", "热", "标签"}});
    const std::string path = (folder / "tags.csv").string();
    exportList("超级列表框1", path, 1);
    EXPECT_EQ(lastMessage(), "已导出 1 行：" + path);
    EXPECT_EQ(ReadFileBytes(path), "\xEF\xBB\xBF序号,热门,标签名\r\n1,热,标签\r\n");
    // The typed extension wins over the filter.
    const std::string words = (folder / "words").string();
    // A name without an extension under filter 1 gets .csv appended, so the message and the file
    // both use words.csv.
    exportList("超级列表框关键词1", words, 1);
    EXPECT_EQ(lastMessage(), "已导出 2 行：" + words + ".csv");
    EXPECT_EQ(ReadFileBytes(words + ".csv"),
              "\xEF\xBB\xBF序号,热门词,搜索量\r\n1,词,10\r\n2,词二,20\r\n");
}

// With no rows the item is disabled, so choosing it opens no save dialog.
TEST_F(ExportHandlers, AnEmptyListOffersADisabledItemAndACancelWritesNothing) {
    ui->setNextMenuChoice(kExportTableItem);
    ASSERT_TRUE(ui->fire("超级列表框_排名", Event::RightClicked));
    EXPECT_FALSE(ui->menuItemEnabled(kExportTableItem));
    EXPECT_TRUE(ui->saveDialogs().empty());
    // The specified item still comes first, and the export item after it.
    ASSERT_FALSE(ui->popups().empty());
    EXPECT_EQ(ui->popups().back().visibleItems,
              (std::vector<std::string>{"打开商品", "导出表格…"}));

    fill("超级列表框_排名", {{"1"}});
    ui->setNextMenuChoice(kExportTableItem);  // no save answer: the dialog is cancelled
    ASSERT_TRUE(ui->fire("超级列表框_排名", Event::RightClicked));
    EXPECT_TRUE(ui->menuItemEnabled(kExportTableItem));
    EXPECT_EQ(ui->saveDialogs().size(), 1u);
    EXPECT_TRUE(ui->messages().empty());
    // The folder was emptied in SetUp, so an empty listing proves the cancelled dialog wrote
    // nothing.
    EXPECT_TRUE(test::NamesIn(folder).empty());
}

TEST_F(ExportHandlers, AFailedExportSaysWhyInTheUsersWordsAndLeavesNoFile) {
    fill("超级列表框_直通车", {{"1", "标题"}});
    // Both writers: the workbook's library reports its own error codes for the same failure.
    for (const auto& [name, filter] : {std::pair{"t.xlsx", 0}, std::pair{"t.csv", 1}}) {
        // The missing subfolder is never created, so both the workbook and the CSV writer fail.
        // The user sees the same wording for both.
        exportList("超级列表框_直通车", (folder / "missing" / name).string(), filter);
        EXPECT_EQ(lastMessage(), "导出失败：文件夹不存在") << name;
    }
    // Neither failed attempt may leave a file or folder behind.
    EXPECT_TRUE(test::NamesIn(folder).empty());
}

// The item id in the product address supplies both the proposed name and the photo folder path.
TEST_F(ExportHandlers, ReviewsAddThePhotoCountAndFolder) {
    ui->type("编辑框_产品地址", "https://item.taobao.com/item.htm?id=520000000101");
    // Row one has 2 photos and row two none; PhotoCountText gives the cell text that the export
    // turns back into the photo-count column.
    fill("超级列表框_评价", {{"1", "好评", PhotoCountText(2)}, {"2", "=差评", PhotoCountText(0)}});
    const std::string path = (folder / "r.xlsx").string();
    ui->setNextSaveFile(path, 0);
    ui->setNextMenuChoice(kExportTableItem);
    ASSERT_TRUE(ui->fire("超级列表框_评价", Event::RightClicked));
    ASSERT_EQ(ui->saveDialogs().size(), 1u);
    EXPECT_TRUE(ui->saveDialogs()[0].proposedName.starts_with("评价-520000000101-"));
    const test::ReadBack back = test::ReadXlsx(path);
    ASSERT_EQ(back.status, 0) << back.error;
    ASSERT_EQ(back.rows.size(), 3u);
    EXPECT_EQ(back.rows[0][3].text, "照片数");
    EXPECT_EQ(back.rows[0][4].text, "照片文件夹");
    EXPECT_EQ(back.rows[1][3].type, 'n');
    EXPECT_EQ(back.rows[1][3].text, "2");
    // The folder cell is the program folder, then the review folder for the id, then "001" for the
    // row numbered 1.
    EXPECT_EQ(back.rows[1][4].text,
              JoinPath(JoinPath(ProgramFolder(), ReviewFolderName("520000000101")), "001"));
    EXPECT_EQ(back.rows[2][1].text, "=差评");  // a string, never a formula
    EXPECT_EQ(back.rows[2][3].text, "0");
    // A row with 0 photos leaves its folder cell empty.
    EXPECT_EQ(back.rows[2][4].type, 'e');
}

}  // namespace
}  // namespace quillet
