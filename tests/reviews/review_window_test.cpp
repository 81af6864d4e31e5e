// The review page and the picture browser through the real windows (offscreen): a collection
// fills the list and the photo folders, a double-click on a row opens the browser at its first
// photo, the step buttons move through the photos, and a second double-click brings the same
// window forward set up for the new row.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <string>

#include "marketplace.h"
#include "program_window.h"
#include "qt_pump.h"
#include "reviews/reviews.h"
#include "ui/files.h"
#include "ui/qt/list_view.h"
#include "ui/qt/picture_box.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

class ReviewWindow : public ::testing::Test {
protected:
    void TearDown() override { fs::remove_all(folder); }

    ListView* list() { return program.find<ListView>(kReviewList); }
    std::string cell(int row, int column) {
        QTreeWidgetItem* item = list()->topLevelItem(row);
        return item ? item->text(column).toStdString() : std::string();
    }
    void doubleClick(int row) {
        QTreeWidgetItem* item = list()->topLevelItem(row);
        ASSERT_NE(item, nullptr);
        QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {},
                           list()->visualItemRect(item).center());
    }
    // Waits until the double-click and the browser's set-up have run to their end (a quick
    // double-click may raise the event twice; the second sets the browser up once more).
    bool opened(const std::string& expected) {
        return pumpUntil([&] {
            pumpUntil([] { return false; }, 50);
            return caption() == expected && !shown().empty() &&
                   !program.host().handlerRunning(kReviewList, Event::DoubleClicked) &&
                   !program.host().handlerRunning(kBrowserWindow, Event::Created);
        });
    }
    QWidget* browser() { return program.host().imageBrowserWindow(); }
    std::string caption() { return browser() ? browser()->windowTitle().toStdString() : ""; }
    Bytes shown() {
        auto* box = browser() ? browser()->findChild<PictureBox*>("图片框1") : nullptr;
        return box ? box->bytes().toStdString() : Bytes();
    }
    Bytes file(const std::string& name) { return ReadFileBytes((folder / name).string()); }
    void press(const char* button) {
        browser()->findChild<QPushButton*>(QString::fromUtf8(button))->click();
    }

    // The marketplace first: the window's check at start may ask it.
    test::Marketplace market;
    test::ProgramWindow program;
    fs::path folder;
};

TEST_F(ReviewWindow, CollectThenBrowseThePhotosOfTwoRows) {
    const std::string id = "580000000001";
    const std::string base = market->baseUrl(fake::kPictures);
    const std::string photos = base.substr(base.find("//")) + "/imgextra/i2/O1CN01r";
    fake::ReviewScript script;
    script.pages = {{{{"三张图:) 😀", {photos + "1_a.jpg", photos + "2_b.png", photos + "3_c.jpg"}},
                      {"<b>没有图</b>", {}},
                      {"一张图", {photos + "4_d.jpg"}}}}};
    market->setReviews(id, script);
    folder = fs::path(ProgramFolder()) / ("IMG" + id);
    program.find<QTabWidget>("高级选择夹1")->setCurrentIndex(6);

    program.type(kReviewAddressBox, market->itemPageUrl(id, false));
    program.click(kCollectButton);
    EXPECT_TRUE(pumpUntil([&] {
        return program.find<QPushButton>(kCollectButton)->text().toStdString() ==
               kStopCollectCaption;
    }));
    ASSERT_TRUE(pumpUntil([&] { return cell(2, 2) == "有1图"; }));
    EXPECT_EQ(cell(0, 1), "三张图:) 😀");
    EXPECT_EQ(cell(1, 1), "<b>没有图</b>");
    EXPECT_EQ(cell(0, 2), "有3图");
    ASSERT_TRUE(pumpUntil([&] { return list()->updatesEnabled(); }));
    program.window()->grab().save("review_window_page.png");

    // A row without photos opens nothing.
    doubleClick(1);
    pumpUntil([] { return false; }, 300);
    EXPECT_EQ(browser(), nullptr);

    doubleClick(0);
    ASSERT_TRUE(opened("图片浏览 1/3"));
    EXPECT_EQ(shown(), file("001/001.jpg"));
    QWidget* first = browser();
    press("按钮_下一张");
    ASSERT_TRUE(pumpUntil([&] { return caption() == "图片浏览 2/3"; })) << caption();
    ASSERT_TRUE(pumpUntil([&] { return shown() == file("001/002.png"); }));
    // A button whose job still runs ignores a press: the second waits for the first.
    press("按钮_上一张");
    ASSERT_TRUE(pumpUntil([&] {
        return caption() == "图片浏览 1/3" &&
               !program.host().handlerRunning(kBrowserPrevious, Event::Clicked);
    }));
    press("按钮_上一张");
    ASSERT_TRUE(pumpUntil([&] { return caption() == "图片浏览 3/3"; }));
    ASSERT_TRUE(pumpUntil([&] { return shown() == file("001/003.jpg"); }));
    browser()->grab().save("review_browser.png");

    // The open window comes forward for the new row, set up afresh.
    doubleClick(2);
    ASSERT_TRUE(opened("图片浏览 1/1"));
    EXPECT_EQ(shown(), file("003/001.jpg"));
    EXPECT_EQ(browser(), first);
    EXPECT_TRUE(browser()->isVisible());
}

}  // namespace
}  // namespace quillet
