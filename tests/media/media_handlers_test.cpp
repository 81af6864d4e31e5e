// The product media handlers on FakeUi against the fake marketplace on loopback: the fetch of
// both marketplaces' pages, the slots, stepping, copying, and the download worker writing real
// files beside the test program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fake_ui.h"
#include "folder_files.h"
#include "marketplace.h"
#include "media/handlers.h"
#include "media/media.h"
#include "media/product_page.h"
#include "net/web_access.h"
#include "ui/files.h"
#include "wall_pages.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Files;

// Titles of the window test's items begin so.
const std::string kWindowTestTitle = "媒体窗口测试";

using test::FilesUnder;
using test::NamesIn;

class MediaHandlers : public ::testing::Test {
protected:
    void SetUp() override {
        state = BindMediaHandlers(events);
        ui = std::make_unique<FakeUi>(&events);
        programFolderBefore = NamesIn(ProgramFolder());
    }
    void TearDown() override {
        ui.reset();  // stops and joins the workers
        for (const std::string& title : titles) {
            fs::remove_all(itemFolder(title));
        }
    }

    // An item of this test with its own title (so its folder is the test's own).
    fake::Item item(const std::string& id, int mainPictures, int detailPictures) {
        titles.push_back("媒体测试 " + id + " " +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        return market.pictureItem(id, titles.back(), mainPictures, detailPictures);
    }
    static fs::path itemFolder(const std::string& title) {
        return fs::path(ProgramFolder()) / ItemFolderName(title);
    }

    void fetch(const std::string& address) {
        ui->type(kAddressBox, address);
        ASSERT_TRUE(ui->click(kFetchButton));
    }
    // Starts the download and waits until the worker has ended by itself.
    void download() {
        ASSERT_TRUE(ui->click(kDownloadButton));
        ui->waitForWorkers();
    }
    std::string text(const char* control) { return ui->GetControlText(control); }
    int messageCount(const std::string& text) const {
        const auto messages = ui->messages();
        return static_cast<int>(std::count_if(messages.begin(), messages.end(),
                                              [&](const auto& m) { return m.text == text; }));
    }
    // The bytes the marketplace serves for the main or detail pictures of the item page now in
    // the state, as a straight request for each gets them.
    std::vector<Bytes> servedPictures(const std::vector<std::string>& addresses) {
        std::vector<Bytes> pictures;
        for (const auto& address : addresses) {
            pictures.push_back(WebAccessObject(address));
        }
        return pictures;
    }

    test::Marketplace market;
    EventTable events;
    std::shared_ptr<MediaState> state;
    std::unique_ptr<FakeUi> ui;
    std::vector<std::string> titles;
    std::vector<std::string> programFolderBefore;
};

// ---- fetch ----

TEST_F(MediaHandlers, FetchOfBothMarketplacesShowsTitleAndStoresEveryMainPicture) {
    for (const bool tmall : {false, true}) {
        SCOPED_TRACE(tmall ? "Tmall" : "Taobao");
        const fake::Item it = item(tmall ? "610000000002" : "610000000001", 6, 2);
        market->clearLog();
        fetch(market->itemPageUrl(it.id, tmall));

        EXPECT_EQ(text(kTitleBox), it.title);
        const MediaState::Snapshot s = state->snapshot();
        ASSERT_EQ(s.pictureCount, 6);
        EXPECT_EQ(s.pictureIndex, 1);
        EXPECT_NE(s.itemPageText.find(it.title), std::string::npos);  // taken as UTF-8 text
        const auto addresses = ReadItemPage(s.itemPageText, !tmall).mainPictures;
        ASSERT_EQ(addresses.size(), 6u);
        const auto served = servedPictures(addresses);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(s.pictureSlots[static_cast<std::size_t>(i)], served[static_cast<size_t>(i)])
                << "slot " << i + 1;
            EXPECT_GT(served[static_cast<std::size_t>(i)].size(), 100u);
        }
        // Full pictures, not the Tmall thumbnails, each asked for once.
        const auto requests = market->requests(fake::kPictures);
        EXPECT_EQ(requests.size(), 6u * 2);  // the fetch's and servedPictures'
        for (const auto& r : requests) {
            EXPECT_EQ(r.path.find("_60x60"), std::string::npos) << r.path;
            EXPECT_TRUE(r.tls) << r.path;
        }
        EXPECT_EQ(ui->GetPictureBytes(kPictureBox), s.pictureSlots[0]);
        EXPECT_FALSE(ui->visible(kProgressLabel));
        EXPECT_EQ(text(kProgressLabel), "正则下载第6张图...");
    }
}

TEST_F(MediaHandlers, PicturesFetchedAtOnceAreStoredAndShownInOrder) {
    const fake::Item it = item("610000000003", 8, 1);
    std::atomic<int> active{0};
    std::atomic<int> most{0};
    market->setHandler(fake::kPictures, [&](const fake::LoggedRequest& r) {
        const int now = ++active;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        // The first picture comes last of the first few.
        std::this_thread::sleep_for(r.path.find("O1CN01m1x") != std::string::npos ? 300ms : 50ms);
        --active;
        return std::optional<fake::Answer>();
    });
    fetch(market->itemPageUrl(it.id, false));
    market->setHandler(fake::kPictures, nullptr);

    const MediaState::Snapshot s = state->snapshot();
    ASSERT_EQ(s.pictureCount, 8);
    const auto served = servedPictures(ReadItemPage(s.itemPageText, true).mainPictures);
    std::vector<std::string> shown;
    std::vector<std::string> expected;
    for (const std::string& entry : ui->log()) {
        if (entry.rfind(std::string("SetPictureBytes ") + kPictureBox, 0) == 0 ||
            entry.rfind(std::string("SetControlText ") + kProgressLabel, 0) == 0) {
            shown.push_back(entry);
        }
    }
    for (int i = 1; i <= 8; ++i) {
        EXPECT_EQ(s.pictureSlots[static_cast<std::size_t>(i - 1)],
                  served[static_cast<std::size_t>(i - 1)]);
        expected.push_back(std::string("SetControlText ") + kProgressLabel + "=" +
                           FetchProgressText(i));
        expected.push_back(std::string("SetPictureBytes ") + kPictureBox + "=" +
                           std::to_string(served[static_cast<std::size_t>(i - 1)].size()));
    }
    expected.push_back(std::string("SetPictureBytes ") + kPictureBox + "=" +
                       std::to_string(served[0].size()));
    EXPECT_EQ(shown, expected);
    EXPECT_GE(most.load(), 2);
    EXPECT_LE(most.load(), kPicturesInFlight);
}

TEST_F(MediaHandlers, AtMostTwentySlotsAreFilledFromALongerPage) {
    fetch(market->itemPageUrl(fake::kManyPicturesItemId, false));
    titles.push_back(text(kTitleBox));
    const MediaState::Snapshot s = state->snapshot();
    EXPECT_EQ(ReadItemPage(s.itemPageText, true).mainPictures.size(),
              static_cast<std::size_t>(fake::kManyPicturesMainCount));
    EXPECT_EQ(s.pictureCount, kPictureSlotCount);
    EXPECT_EQ(market->requests(fake::kPictures).size(),
              static_cast<std::size_t>(kPictureSlotCount));
    EXPECT_EQ(text(kProgressLabel), FetchProgressText(kPictureSlotCount));
    // Stepping back from picture 1 lands on slot 20, not on a 25th.
    ASSERT_TRUE(ui->click(kPreviousButton));
    EXPECT_EQ(state->snapshot().pictureIndex, kPictureSlotCount);
    EXPECT_EQ(ui->GetPictureBytes(kPictureBox), s.pictureSlots[kPictureSlotCount - 1]);
}

TEST_F(MediaHandlers, TaobaoHostDecidesTheMarketplaceAnywhereAndWithItsLetterCase) {
    const fake::Item it = item("610000000004", 3, 1);
    // A Tmall-host address naming the Taobao host in a parameter is read as a Taobao page.
    const std::string pictureBase =
        "//" + market->host(fake::kPictures) + ":" + std::to_string(market->port());
    market->setHandler(fake::kTmallItem, [pictureBase](const fake::LoggedRequest&) {
        fake::Answer a;
        a.contentType = "text/html;charset=UTF-8";
        a.body = "<h3 data-title=\"淘宝页\">\nauctionImages    : [\"" + pictureBase +
                 "/imgextra/i1/1/O1CN01m1x1_!!1.jpg\",\"" + pictureBase +
                 "/imgextra/i1/1/O1CN01m2x1_!!1.png\"]";
        return std::optional(a);
    });
    fetch(market->itemPageUrl(it.id, true) + "&from=" + market->host(fake::kTaobaoItem));
    EXPECT_EQ(text(kTitleBox), "淘宝页");
    EXPECT_EQ(state->snapshot().pictureCount, 2);

    // The Taobao page under the host in capitals is read as a Tmall page: nothing is found.
    std::string upper = market->itemPageUrl(it.id, false);
    const std::string host = market->host(fake::kTaobaoItem);
    upper.replace(upper.find(host), 11, "ITEM.TAOBAO");
    fetch(upper);
    EXPECT_EQ(market->requests(fake::kTaobaoItem).size(), 1u);
    EXPECT_EQ(text(kTitleBox), "");
    EXPECT_EQ(state->snapshot().pictureCount, 0);
}

// ---- pasted links ----

// A link copied from a phone or the app's share text names the item; its page is fetched from
// the configured item host and read, and later downloaded, as its marketplace's page. The mobile
// Taobao host names no item host at all, so only the link's reading makes it a Taobao page.
TEST_F(MediaHandlers, PastedMobileAndShareLinksFetchAndDownloadTheItemTheyName) {
    const fake::Item taobao = item("610000000031", 3, 2);
    const fake::Item tmall = item("610000000032", 4, 1);
    const struct {
        std::string text;
        const fake::Item& it;
        bool tmall;
    } cases[] = {
        {"https://a.m.taobao.localhost/i" + taobao.id + ".htm?sid=ab12", taobao, false},
        {"【天猫】好物推荐 https://" + market->host(fake::kTmallItem) +
             "/item.htm?spm=a1&shop_id=100000000001&id=" + tmall.id + " 点击链接直接打开😀",
         tmall, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        market->clearLog();
        fetch(c.text);

        const auto pages = market->requests(c.tmall ? fake::kTmallItem : fake::kTaobaoItem);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].target, "/item.htm?id=" + c.it.id);
        EXPECT_TRUE(market->requests(c.tmall ? fake::kTaobaoItem : fake::kTmallItem).empty());
        EXPECT_EQ(text(kTitleBox), c.it.title);
        EXPECT_EQ(state->snapshot().pictureCount, c.it.mainPictures);

        download();
        const Files saved = FilesUnder(itemFolder(c.it.title));
        EXPECT_EQ(saved.size(), static_cast<std::size_t>(c.it.mainPictures + c.it.detailPictures));
        EXPECT_EQ(text(kDetailCounterLabel),
                  DetailCounterText(c.it.detailPictures, c.it.detailPictures));
        ASSERT_FALSE(ui->messages().empty());
        EXPECT_EQ(ui->messages().back().text, kDownloadDone);
        ASSERT_TRUE(ui->click(kDownloadButton));  // back to the start caption
    }
}

// ---- stepping and copying ----

TEST_F(MediaHandlers, SmallerFetchLeavesStaleSlotsAndSteppingWrapsWithinTheCount) {
    // Before any fetch neither button does anything.
    ASSERT_TRUE(ui->click(kNextButton));
    ASSERT_TRUE(ui->click(kPreviousButton));
    EXPECT_EQ(state->snapshot().pictureIndex, 0);
    EXPECT_TRUE(ui->GetPictureBytes(kPictureBox).empty());

    fetch(market->itemPageUrl(item("610000000005", 5, 1).id, false));
    const MediaState::Snapshot five = state->snapshot();
    fetch(market->itemPageUrl(item("610000000006", 3, 1).id, true));
    const MediaState::Snapshot three = state->snapshot();
    ASSERT_EQ(three.pictureCount, 3);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NE(three.pictureSlots[i], five.pictureSlots[i]);
    }
    EXPECT_EQ(three.pictureSlots[3], five.pictureSlots[3]);
    EXPECT_EQ(three.pictureSlots[4], five.pictureSlots[4]);

    struct Step {
        const char* button;
        int index;
    };
    const Step steps[] = {{kPreviousButton, 3}, {kNextButton, 1}, {kNextButton, 2},
                          {kNextButton, 3},     {kNextButton, 1}, {kPreviousButton, 3},
                          {kPreviousButton, 2}};
    for (const Step& step : steps) {
        ASSERT_TRUE(ui->click(step.button));
        EXPECT_EQ(state->snapshot().pictureIndex, step.index) << step.button;
        EXPECT_EQ(ui->GetPictureBytes(kPictureBox),
                  three.pictureSlots[static_cast<std::size_t>(step.index - 1)]);
    }

    // A page that finds nothing leaves the buttons idle again.
    fetch(market->baseUrl(fake::kTaobaoItem) + "/no-such-page");
    EXPECT_EQ(state->snapshot().pictureCount, 0);
    const Bytes shown = ui->GetPictureBytes(kPictureBox);
    EXPECT_EQ(shown, three.pictureSlots[0]);  // slot 1 as it still is
    ASSERT_TRUE(ui->click(kNextButton));
    EXPECT_EQ(state->snapshot().pictureIndex, 1);
}

TEST_F(MediaHandlers, CopyTitleAndCopyPicture) {
    // An empty box puts nothing on the clipboard.
    ASSERT_TRUE(ui->click(kCopyPictureButton));
    EXPECT_TRUE(ui->clipboardPictures().empty());

    const fake::Item it = item("610000000007", 2, 1);
    fetch(market->itemPageUrl(it.id, false));
    ui->type(kTitleBox, "改过的标题");
    ASSERT_TRUE(ui->click(kCopyTitleButton));
    EXPECT_EQ(ui->clipboard(), std::vector<std::string>{"改过的标题"});
    ASSERT_TRUE(ui->click(kNextButton));
    ASSERT_TRUE(ui->click(kCopyPictureButton));
    EXPECT_EQ(ui->clipboardPictures(), std::vector<Bytes>{state->snapshot().pictureSlots[1]});
}

// ---- download ----

TEST_F(MediaHandlers, DownloadSavesEveryPictureOfBothMarketplacesInNumberedFiles) {
    for (const bool tmall : {false, true}) {
        SCOPED_TRACE(tmall ? "Tmall" : "Taobao");
        const fake::Item it = item(tmall ? "610000000012" : "610000000011", 4, 5);
        fetch(market->itemPageUrl(it.id, tmall));
        const std::string page = state->snapshot().itemPageText;
        download();

        const auto main = servedPictures(ReadItemPage(page, !tmall).mainPictures);
        std::string description = WebAccessObject(DescriptionAddress(page, !tmall));
        const auto detailAddresses = DetailPictures(description, !tmall);
        ASSERT_EQ(detailAddresses.size(), 5u);
        const auto detail = servedPictures(detailAddresses);
        Files expected;
        const auto mainAddresses = ReadItemPage(page, !tmall).mainPictures;
        for (std::size_t i = 0; i < main.size(); ++i) {
            expected["主图/" + PictureFileName(static_cast<int>(i + 1), mainAddresses[i])] =
                main[i];
        }
        for (std::size_t i = 0; i < detail.size(); ++i) {
            expected["详细图/" + PictureFileName(static_cast<int>(i + 1), detailAddresses[i])] =
                detail[i];
        }
        const Files saved = FilesUnder(itemFolder(it.title));
        EXPECT_EQ(saved, expected);
        EXPECT_EQ(saved.count("主图/001.jpg"), 1u);
        EXPECT_EQ(saved.count(tmall ? "主图/004.png" : "主图/003.png"), 1u);

        EXPECT_EQ(text(kMainCounterLabel), "主  图：4/4");
        EXPECT_EQ(text(kDetailCounterLabel), "详细图：5/5");
        const auto messages = ui->messages();
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back().text, kDownloadDone);
        EXPECT_EQ(messages.back().caption, kMessageCaption);
        EXPECT_EQ(messages.back().buttons, kStyleInformation);
        EXPECT_TRUE(messages.back().fromWorker);
        // The worker leaves the caption alone, and the item page where the fetch put it.
        EXPECT_EQ(text(kDownloadButton), kStopDownloadCaption);
        EXPECT_EQ(state->snapshot().itemPageText, page);
        ASSERT_TRUE(ui->click(kDownloadButton));  // back to the start caption
    }
}

TEST_F(MediaHandlers, ToggleAfterAFinishedDownloadAndASecondDownloadSavesTheSameFiles) {
    const fake::Item it = item("610000000013", 3, 2);
    fetch(market->itemPageUrl(it.id, false));
    download();
    const Files first = FilesUnder(itemFolder(it.title));
    ASSERT_EQ(first.size(), 5u);
    EXPECT_EQ(messageCount(kDownloadDone), 1);

    // The press after a finished download only restores the caption.
    market->clearLog();
    ASSERT_TRUE(ui->click(kDownloadButton));
    ui->waitForWorkers();
    EXPECT_EQ(text(kDownloadButton), kDownloadCaption);
    EXPECT_TRUE(market->requests().empty());
    EXPECT_EQ(messageCount(kDownloadDone), 1);

    // The next one downloads the same item again, main pictures included.
    fs::remove_all(itemFolder(it.title));
    download();
    EXPECT_EQ(text(kDownloadButton), kStopDownloadCaption);
    EXPECT_EQ(FilesUnder(itemFolder(it.title)), first);
    EXPECT_EQ(messageCount(kDownloadDone), 2);
}

TEST_F(MediaHandlers, AnInstalledProgramSavesToTheUserDataFolderAndSaysWhere) {
    // An installed program's folder is not writable: ProgramFolder is then the per-user data
    // folder, which nobody would look in without being told.
    const std::string besideProgram = ProgramFolder();
    const fs::path data =
        fs::temp_directory_path() / ("quillet-data-" + std::to_string(::getpid()));
    fs::create_directories(data);
    SetProgramFolderForTesting(data.string(), true);
    const fake::Item it = item("610000000014", 2, 1);
    fetch(market->itemPageUrl(it.id, false));
    download();
    SetProgramFolderForTesting(besideProgram, false);

    const fs::path folder = data / ItemFolderName(it.title);
    EXPECT_EQ(FilesUnder(folder).size(), 3u);
    EXPECT_FALSE(fs::exists(itemFolder(it.title)));
    const auto messages = ui->messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.back().text,
              std::string(kDownloadDone) + "\n" + kSavedInto + folder.string());
    EXPECT_EQ(messages.back().buttons, kStyleInformation);
    fs::remove_all(data);
}

TEST_F(MediaHandlers, DownloadBeforeAnyFetchOnlyTellsTheUser) {
    download();
    ASSERT_EQ(ui->messages().size(), 1u);
    const auto message = ui->messages().front();
    EXPECT_EQ(message.text, kNothingFetched);
    EXPECT_EQ(message.caption, kMessageCaption);
    EXPECT_EQ(message.buttons, kStyleExclamation);
    EXPECT_TRUE(message.fromWorker);
    for (const auto& name : NamesIn(ProgramFolder())) {
        EXPECT_TRUE(
            std::binary_search(programFolderBefore.begin(), programFolderBefore.end(), name) ||
            name.rfind(kWindowTestTitle, 0) == 0)
            << name;
    }
    EXPECT_EQ(text(kDownloadButton), kStopDownloadCaption);
    EXPECT_TRUE(market->requests().empty());
}

TEST_F(MediaHandlers, UnsafeTitlesAndAddressesWriteNothingOutsideTheItemFolder) {
    const fs::path program(ProgramFolder());
    const auto parentBefore = NamesIn(program.parent_path());
    const auto grandparentBefore = NamesIn(program.parent_path().parent_path());
    for (const char* id : {fake::kEscapingItemId, fake::kDotDotTitleItemId,
                           fake::kUnsafeTitleItemId, fake::kQueryPicturesItemId}) {
        SCOPED_TRACE(id);
        fetch(market->itemPageUrl(id, false));
        const std::string title = text(kTitleBox);
        titles.push_back(title);
        download();
        const Files saved = FilesUnder(itemFolder(title));
        const fake::Item it = market->item(id);
        EXPECT_EQ(saved.size(), static_cast<std::size_t>(it.mainPictures + it.detailPictures));
        for (const auto& [path, bytes] : saved) {
            EXPECT_FALSE(bytes.empty()) << path;
        }
        EXPECT_EQ(saved.count("主图/001.jpg"), 1u);
        EXPECT_EQ(saved.count("详细图/001.jpg"), 1u);
        ASSERT_TRUE(ui->click(kDownloadButton));  // back to the start caption
    }
    EXPECT_EQ(titles.back(), market->item(fake::kQueryPicturesItemId).title);
    EXPECT_EQ(titles[0], fake::kEscapingTitle);
    EXPECT_EQ(titles[1], "..");
    EXPECT_EQ(titles[2], fake::kUnsafeTitle);
    EXPECT_EQ(ItemFolderName(titles[2]), ".._.._出逃_.._宝贝:|?*_末尾");
    EXPECT_FALSE(fs::exists("/tmp/出逃"));
    EXPECT_EQ(NamesIn(program.parent_path()), parentBefore);
    EXPECT_EQ(NamesIn(program.parent_path().parent_path()), grandparentBefore);
    // The program folder gained the two item folders (the window test, which may run
    // meanwhile, writes folders of its own there).
    std::vector<std::string> added;
    for (const auto& name : NamesIn(program)) {
        if (!std::binary_search(programFolderBefore.begin(), programFolderBefore.end(), name) &&
            name.rfind(kWindowTestTitle, 0) != 0) {
            added.push_back(name);
        }
    }
    std::vector<std::string> expected;
    for (const auto& title : titles) {
        expected.push_back(ItemFolderName(title));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(added, expected);
}

TEST_F(MediaHandlers, EachFolderTakesTheTitleAsItReadsWhenTheFolderIsMade) {
    const fake::Item it = item("610000000014", 4, 3);
    fetch(market->itemPageUrl(it.id, false));
    market->setLatency(fake::kPictures, 150ms);
    const std::string renamed = it.title + " 改";
    titles.push_back(renamed);
    ASSERT_TRUE(ui->click(kDownloadButton));
    // Once the first main picture is on its way, the title changes.
    while (text(kMainCounterLabel) != "主  图：1/4") {
        std::this_thread::sleep_for(2ms);
    }
    ui->type(kTitleBox, renamed);
    ui->waitForWorkers();
    EXPECT_EQ(FilesUnder(itemFolder(it.title) / "主图").size(), 4u);
    EXPECT_FALSE(fs::exists(itemFolder(it.title) / "详细图"));
    EXPECT_FALSE(fs::exists(itemFolder(renamed) / "主图"));
    EXPECT_EQ(FilesUnder(itemFolder(renamed) / "详细图").size(), 3u);
    EXPECT_EQ(messageCount(kDownloadDone), 1);
}

TEST_F(MediaHandlers, AFetchDuringADownloadLeavesTheDownloadOnItsOwnCopyOfThePage) {
    const fake::Item first = item("610000000016", 3, 4);
    const fake::Item second = item("610000000017", 2, 6);
    fetch(market->itemPageUrl(first.id, false));
    const std::string firstPage = state->snapshot().itemPageText;
    market->setLatency(fake::kPictures, 300ms);
    ASSERT_TRUE(ui->click(kDownloadButton));
    while (text(kMainCounterLabel) != "主  图：1/3") {
        std::this_thread::sleep_for(2ms);
    }
    // The other item's fetch replaces the page and the title while the download runs.
    fetch(market->itemPageUrl(second.id, true));
    EXPECT_EQ(text(kTitleBox), second.title);
    ui->waitForWorkers();

    EXPECT_EQ(state->snapshot().itemPageText.find(first.title), std::string::npos);
    EXPECT_EQ(FilesUnder(itemFolder(first.title) / "主图").size(), 3u);
    // The detail folder follows the title, the detail pictures the first item's page.
    const auto detail = FilesUnder(itemFolder(second.title) / "详细图");
    ASSERT_EQ(detail.size(), 4u);
    const auto firstDetail =
        servedPictures(DetailPictures(WebAccessObject(DescriptionAddress(firstPage, true)), true));
    EXPECT_EQ(detail.begin()->second, firstDetail.front());
    EXPECT_EQ(messageCount(kDownloadDone), 1);
}

TEST_F(MediaHandlers, AStopMidDownloadWritesNothingAfterIt) {
    const fake::Item it = item("610000000015", 12, 6);
    fetch(market->itemPageUrl(it.id, false));
    market->setLatency(fake::kPictures, 200ms);
    ASSERT_TRUE(ui->click(kDownloadButton));
    // Pictures 1 to 4 arrive together; picture 5 is then on its way.
    while (text(kMainCounterLabel).rfind("主  图：5/", 0) != 0) {
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(ui->click(kDownloadButton));
    EXPECT_EQ(text(kDownloadButton), kDownloadCaption);
    const Files atStop = FilesUnder(itemFolder(it.title));
    const std::string counterAtStop = text(kMainCounterLabel);
    ui->waitForWorkers();
    // Requests in flight at the stop end with it; give any stray write time to show.
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(FilesUnder(itemFolder(it.title)), atStop);
    EXPECT_LE(atStop.size(), 5u);
    EXPECT_EQ(text(kMainCounterLabel), counterAtStop);
    EXPECT_EQ(messageCount(kDownloadDone), 0);
    EXPECT_FALSE(fs::exists(itemFolder(it.title) / "详细图"));
}

// ---- login and verification pages ----

// The item page answered by a login or verification page (status 200): one message in the
// page's caption, nothing of the wall taken as the item, and the pictures of the item before
// still in their slots. A page that has a title but links to the login page is an item page.
TEST_F(MediaHandlers, AnItemPageThatIsAWallIsSaidAndTakenAsNoPage) {
    std::vector<test::WallPage> answers = test::wallPages();
    answers.push_back({"item page with a login link",
                       "<h3 data-title=\"有登录链接\">\n<a href=\"//login.taobao.com/member/"
                       "login.jhtml\">亲，请登录</a>",
                       "text/html;charset=UTF-8", LoginWall::None});
    for (const bool tmall : {false, true}) {
        const fake::Item before = item(tmall ? "610000000022" : "610000000021", 3, 1);
        for (const test::WallPage& answer : answers) {
            SCOPED_TRACE(std::string(tmall ? "Tmall " : "Taobao ") + answer.name);
            market->setHandler(tmall ? fake::kTmallItem : fake::kTaobaoItem, nullptr);
            fetch(market->itemPageUrl(before.id, tmall));
            const MediaState::Snapshot kept = state->snapshot();
            ASSERT_EQ(kept.pictureCount, 3);

            market->setHandler(
                tmall ? fake::kTmallItem : fake::kTaobaoItem, [answer](const fake::LoggedRequest&) {
                    return std::optional(fake::Answer{200, answer.contentType, answer.body, {}});
                });
            const auto messagesBefore = ui->messages().size();
            market->clearLog();
            // On the Tmall address the last page lacks the title markers too, so it is looked
            // at, and found no wall.
            fetch(market->itemPageUrl(before.id, tmall));

            const MediaState::Snapshot s = state->snapshot();
            const auto messages = ui->messages();
            if (answer.wall == LoginWall::None) {
                EXPECT_EQ(messages.size(), messagesBefore);
                EXPECT_EQ(s.itemPageText, answer.body);
                continue;
            }
            ASSERT_EQ(messages.size(), messagesBefore + 1);
            EXPECT_EQ(messages.back().text, answer.message());
            EXPECT_EQ(messages.back().caption, kMessageCaption);
            EXPECT_EQ(messages.back().buttons, kStyleExclamation);
            EXPECT_FALSE(messages.back().fromWorker);
            EXPECT_EQ(text(kTitleBox), "");
            EXPECT_EQ(s.itemPageText, "");
            EXPECT_EQ(s.pictureCount, 0);
            EXPECT_EQ(s.pictureSlots, kept.pictureSlots);
            EXPECT_TRUE(market->requests(fake::kPictures).empty());
        }
    }
}

// A description page that is a wall: the main pictures are saved, no detail picture, and the
// worker says so (not modal) before it says it is done. A normal description adds no message.
TEST_F(MediaHandlers, ADescriptionPageThatIsAWallIsSaidByTheWorker) {
    const fake::Item it = item("610000000023", 3, 2);
    fetch(market->itemPageUrl(it.id, false));
    std::vector<test::WallPage> answers = test::wallPages();
    answers.push_back({"the item's own description", "", "", LoginWall::None});
    for (const test::WallPage& answer : answers) {
        SCOPED_TRACE(answer.name);
        if (answer.wall == LoginWall::None) {
            market->setHandler(fake::kDescription, nullptr);
        } else {
            market.answerWith(fake::kDescription, answer.body, answer.contentType);
        }
        fs::remove_all(itemFolder(it.title));
        const auto messagesBefore = ui->messages().size();
        download();

        const bool wall = answer.wall != LoginWall::None;
        int mainFiles = 0;
        int detailFiles = 0;
        for (const auto& [path, bytes] : FilesUnder(itemFolder(it.title))) {
            ++(path.rfind("主图/", 0) == 0 ? mainFiles : detailFiles);
        }
        EXPECT_EQ(mainFiles, 3);
        EXPECT_EQ(detailFiles, wall ? 0 : 2);
        const auto messages = ui->messages();
        ASSERT_EQ(messages.size(), messagesBefore + (wall ? 2 : 1));
        if (wall) {
            const auto& said = messages[messagesBefore];
            EXPECT_EQ(said.text, answer.message());
            EXPECT_EQ(said.caption, kMessageCaption);
            EXPECT_EQ(said.buttons, kStyleExclamation);
            EXPECT_TRUE(said.fromWorker);
        }
        EXPECT_EQ(messages.back().text, kDownloadDone);
        ASSERT_TRUE(ui->click(kDownloadButton));  // back to the start caption
    }
}

}  // namespace
}  // namespace quillet
