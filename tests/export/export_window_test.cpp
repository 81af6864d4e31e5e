// The ranking list's export item through the real window (offscreen) with the program's own
// event table: the menu offers it after the specified item, enabled only with rows; the save
// dialog opens in the folder used last with the proposed name; the message names the file.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>

#include "export/handlers.h"
#include "program_window.h"
#include "qt_pump.h"
#include "settings/settings.h"
#include "ui/files.h"
#include "ui/qt/window_builder.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

QFileDialog* saveDialog() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

class ExportWindow : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("quillet-export-window-" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "config");
        auto settings = std::make_shared<Settings>((folder / "config" / "quillet.ini").string());
        settings->setExportFolder(folder.string());
        program.host().setSettings(std::move(settings));
    }
    void TearDown() override { fs::remove_all(folder); }

    // Right-clicks the list and returns the export item once the menu shows. The handler of an
    // earlier right click must have seen its menu close first: a click while it runs is ignored.
    QAction* popUp() {
        EXPECT_TRUE(pumpUntil([&] {
            return !program.host().handlerRunning("超级列表框_排名", Event::RightClicked);
        }));
        emit list->customContextMenuRequested(QPoint(5, 5));
        QMenu* menu = findMenu(program.window(), "手机综合查询");
        EXPECT_TRUE(pumpUntil([&] { return menu->isVisible(); }));
        const auto actions = menu->actions();
        EXPECT_EQ(actions.size(), 2);
        EXPECT_EQ(actions.value(0)->text().toStdString(), "打开商品");
        return actions.value(1);
    }

    fs::path folder;
    test::ProgramWindow program;
    QTreeWidget* list = program.find<QTreeWidget>("超级列表框_排名");
};

TEST_F(ExportWindow, TheRankingListLeavesThroughTheSaveDialog) {
    QAction* item = popUp();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text().toStdString(), "导出表格…");
    EXPECT_TRUE(pumpUntil([&] { return !item->isEnabled(); }));  // the list is empty
    findMenu(program.window(), "手机综合查询")->hide();

    program.type("编辑框_关键词", "连衣裙");
    auto* row = new QTreeWidgetItem(list);
    const QStringList cells{
        "1", "=标题", "1万+", "35", "店", "天猫", "99", "88.5", "520000000101234567", "杭州"};
    for (int c = 0; c < cells.size(); ++c) {
        row->setText(c, cells[c]);
    }

    item = popUp();
    ASSERT_TRUE(pumpUntil([&] { return item->isEnabled(); }));
    item->trigger();
    findMenu(program.window(), "手机综合查询")->hide();

    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (dialog = saveDialog()) != nullptr; }));
    EXPECT_EQ(dialog->nameFilters(), (QStringList{"Excel 工作簿 (*.xlsx)", "CSV UTF-8 (*.csv)"}));
    EXPECT_EQ(dialog->defaultSuffix().toStdString(), "xlsx");
    EXPECT_TRUE(dialog->selectedFiles().value(0).contains("排名-连衣裙-"))
        << dialog->selectedFiles().value(0).toStdString();
    // The dialog opens in the folder used last; the user keeps the proposed name.
    const std::string chosen = dialog->selectedFiles().value(0).toStdString();
    EXPECT_EQ(fs::path(chosen).parent_path(), folder);
    static_cast<QDialog*>(dialog)->accept();

    QMessageBox* box = nullptr;
    const std::string done = "已导出 1 行：" + chosen;
    ASSERT_TRUE(
        pumpUntil([&] { return (box = test::ProgramWindow::messageBox(done)) != nullptr; }));
    box->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(ReadFileBytes(chosen).starts_with("PK"));  // a workbook, as the name says

    // The next dialog opens in the folder used last.
    item = popUp();
    item->trigger();
    findMenu(program.window(), "手机综合查询")->hide();
    ASSERT_TRUE(pumpUntil([&] { return (dialog = saveDialog()) != nullptr; }));
    EXPECT_EQ(dialog->directory().absolutePath().toStdString(), folder.string());
    dialog->reject();
    EXPECT_TRUE(pumpUntil([&] { return saveDialog() == nullptr; }));
}

// Answers the question the dialog asks before it replaces a file, once it shows.
void answerReplace(QFileDialog* dialog, QMessageBox::StandardButton answer) {
    auto* poll = new QTimer(dialog);
    QObject::connect(poll, &QTimer::timeout, poll, [dialog, answer, poll] {
        for (auto* box : dialog->findChildren<QMessageBox*>()) {
            if (box->isVisible()) {
                poll->deleteLater();
                box->button(answer)->click();
                return;
            }
        }
    });
    poll->start(10);
}

TEST_F(ExportWindow, ANameTypedWithoutExtensionIsAskedAboutBeforeAFileIsReplaced) {
    // More rows than one read of the list takes at a time.
    constexpr int kRows = 2500;
    for (int r = 0; r < kRows; ++r) {
        auto* row = new QTreeWidgetItem(list);
        for (int c = 0; c < list->columnCount(); ++c) {
            row->setText(c, QStringLiteral("行%1列%2").arg(r).arg(c));
        }
    }
    const fs::path old = folder / "report.csv";
    WriteFileBytes(old.string(), "the earlier export");

    QAction* item = popUp();
    ASSERT_TRUE(pumpUntil([&] { return item->isEnabled(); }));
    item->trigger();
    findMenu(program.window(), "手机综合查询")->hide();
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (dialog = saveDialog()) != nullptr; }));

    // The user picks the CSV filter and types the name alone.
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(types, nullptr);
    ASSERT_NE(name, nullptr);
    types->setCurrentIndex(1);
    emit types->activated(1);
    emit types->textActivated(types->currentText());
    EXPECT_EQ(dialog->defaultSuffix().toStdString(), "csv");
    name->setText(QStringLiteral("report"));

    // Declined, the dialog stays and the file is as it was.
    answerReplace(dialog, QMessageBox::No);
    static_cast<QDialog*>(dialog)->accept();
    EXPECT_TRUE(ReadFileBytes(old.string()) == "the earlier export");
    ASSERT_TRUE(dialog->isVisible());

    answerReplace(dialog, QMessageBox::Yes);
    static_cast<QDialog*>(dialog)->accept();
    QMessageBox* box = nullptr;
    const std::string done = "已导出 " + std::to_string(kRows) + " 行：" + old.string();
    ASSERT_TRUE(
        pumpUntil([&] { return (box = test::ProgramWindow::messageBox(done)) != nullptr; }));
    box->button(QMessageBox::Ok)->click();
    const Bytes bytes = ReadFileBytes(old.string());
    EXPECT_TRUE(bytes.starts_with("\xEF\xBB\xBF排名,标题,"));
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), kRows + 1);
    EXPECT_TRUE(
        bytes.ends_with("\r\n行2499列0,行2499列1,行2499列2,行2499列3,行2499列4,行2499列5,"
                        "行2499列6,行2499列7,行2499列8,行2499列9\r\n"));
}

}  // namespace
}  // namespace quillet
