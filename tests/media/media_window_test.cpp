// The product media page through the real window (offscreen): a fetch fills the title and the
// picture box, copying a picture puts an image on the clipboard (and an undecodable one leaves
// it alone), and the download worker's messages leave the window usable.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <filesystem>
#include <string>
#include <thread>

#include "marketplace.h"
#include "media/media.h"
#include "media/product_page.h"
#include "net/web_access.h"
#include "program_window.h"
#include "qt_pump.h"
#include "text/codepage.h"
#include "ui/files.h"
#include "ui/qt/picture_box.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

QMessageBox* messageBox(const char* text) {
    return test::ProgramWindow::messageBox(text);
}

class MediaWindow : public ::testing::Test {
protected:
    void TearDown() override {
        for (const auto& title : titles) {
            fs::remove_all(fs::path(ProgramFolder()) / ItemFolderName(title));
        }
    }
    template <class W>
    W* find(const char* name) {
        return program.find<W>(name);
    }
    fake::Item item(const std::string& id, int mainPictures, int detailPictures) {
        titles.push_back("媒体窗口测试 " + id);
        return market.pictureItem(id, titles.back(), mainPictures, detailPictures);
    }
    void press(const char* button) { program.click(button); }
    // Fetches the item and waits until the fetch has ended: the progress line hidden again and
    // picture 1 shown.
    void fetch(const std::string& address, bool taobao, const std::string& title) {
        // Straight requests, off the window thread like every request.
        Bytes first;
        std::thread([&] {
            const std::string page = decodePageText(WebAccessObject(address));
            first = WebAccessObject(ReadItemPage(page, taobao).mainPictures.at(0));
        }).join();
        program.type(kAddressBox, address);
        press(kFetchButton);
        ASSERT_TRUE(pumpUntil([&] {
            return find<QLineEdit>(kTitleBox)->text() == qs(title) &&
                   find<QLabel>(kProgressLabel)->isHidden() &&
                   find<PictureBox>(kPictureBox)->bytes().toStdString() == first;
        }));
        EXPECT_FALSE(find<PictureBox>(kPictureBox)->image().isNull());
    }

    // The marketplace first: the window's check at start may ask it.
    test::Marketplace market;
    test::ProgramWindow program;
    std::vector<std::string> titles;
};

TEST_F(MediaWindow, FetchStepAndCopyPicture) {
    const fake::Item it = item("620000000001", 3, 1);
    // Picture 2 is no picture at all.
    market->setHandler(fake::kPictures, [](const fake::LoggedRequest& r) {
        if (r.path.find("O1CN01m2x") == std::string::npos) {
            return std::optional<fake::Answer>();
        }
        fake::Answer broken;
        broken.contentType = "image/jpeg";
        broken.body = "not a picture";
        return std::optional(broken);
    });
    fetch(market->itemPageUrl(it.id, false), true, it.title);
    auto* box = find<PictureBox>(kPictureBox);
    const QImage first = box->image();

    QGuiApplication::clipboard()->setText("before");
    press(kCopyPictureButton);
    ASSERT_TRUE(pumpUntil([] { return !QGuiApplication::clipboard()->image().isNull(); }));
    EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
              first.convertToFormat(QImage::Format_RGB32));

    // Stepping shows picture 2, which the box cannot show: copying it changes nothing.
    press(kNextButton);
    ASSERT_TRUE(pumpUntil([&] { return box->bytes() == "not a picture"; }));
    EXPECT_TRUE(box->image().isNull());
    QGuiApplication::clipboard()->setText("kept");
    press(kCopyPictureButton);
    // The copy takes a few ms; after ample time the clipboard must still hold the text.
    pumpUntil([] { return false; }, 500);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "kept");
    EXPECT_TRUE(QGuiApplication::clipboard()->image().isNull());
    press(kPreviousButton);
    ASSERT_TRUE(pumpUntil([&] { return box->image() == first; }));
}

TEST_F(MediaWindow, TheWorkersMessagesLeaveTheWindowUsable) {
    auto* button = find<QPushButton>(kDownloadButton);
    press(kDownloadButton);
    QMessageBox* nothing = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (nothing = messageBox(kNothingFetched)) != nullptr; }));
    EXPECT_EQ(nothing->windowTitle().toStdString(), kMessageCaption);
    EXPECT_EQ(nothing->icon(), QMessageBox::Warning);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(button->text().toStdString(), kStopDownloadCaption);

    // With the box still open, the page works: a fetch and a title copy.
    const fake::Item it = item("620000000002", 2, 2);
    fetch(market->itemPageUrl(it.id, true), false, it.title);
    press(kCopyTitleButton);
    ASSERT_TRUE(pumpUntil([&] { return QGuiApplication::clipboard()->text() == qs(it.title); }));
    nothing->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(pumpUntil([&] { return messageBox(kNothingFetched) == nullptr; }));

    // The toggle: back to the start caption, then a real download.
    press(kDownloadButton);
    // The toggle's job may still be ending after the caption changed; a press before it has
    // returned would be ignored.
    ASSERT_TRUE(pumpUntil([&] {
        return button->text().toStdString() == kDownloadCaption &&
               !program.host().handlerRunning(kDownloadButton, Event::Clicked);
    }));
    press(kDownloadButton);
    QMessageBox* done = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (done = messageBox(kDownloadDone)) != nullptr; }));
    EXPECT_EQ(done->icon(), QMessageBox::Information);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(find<QLabel>(kMainCounterLabel)->text().toStdString(), "主  图：2/2");
    EXPECT_EQ(find<QLabel>(kDetailCounterLabel)->text().toStdString(), "详细图：2/2");
    const fs::path folder = fs::path(ProgramFolder()) / ItemFolderName(it.title);
    EXPECT_TRUE(fs::exists(folder / "主图" / "001.jpg"));
    EXPECT_TRUE(fs::exists(folder / "详细图" / "002.png"));
    // The window still answers while the box is open.
    press(kNextButton);
    find<QLineEdit>(kTitleBox)->setText("仍可操作");
    press(kCopyTitleButton);
    ASSERT_TRUE(pumpUntil([] { return QGuiApplication::clipboard()->text() == "仍可操作"; }));
    done->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(pumpUntil([&] { return messageBox(kDownloadDone) == nullptr; }));
}

}  // namespace
}  // namespace quillet
