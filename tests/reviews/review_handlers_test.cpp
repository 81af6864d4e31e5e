// The review collection and the review picture browser on FakeUi against the fake marketplace
// on loopback: both collectors' requests and page counts, rows and their photo files beside the
// test program, the discounted price, the mended faults, a stop mid-collection, and the
// browser's captions and pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fake_ui.h"
#include "folder_files.h"
#include "marketplace.h"
#include "net/web_access.h"
#include "reviews/handlers.h"
#include "reviews/review_answer.h"
#include "reviews/reviews.h"
#include "ui/files.h"
#include "wall_pages.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Files;

using test::FilesUnder;
using test::NamesIn;

// Binds the review handlers into events and builds a FakeUi over them. After each test, it removes
// the IMG<id> folder of every id the test put in ids.
class Reviews : public ::testing::Test {
protected:
    void SetUp() override {
        state = BindReviewHandlers(events);
        ui = std::make_unique<FakeUi>(&events);
    }
    void TearDown() override {
        ui.reset();  // stops and joins the workers
        for (const std::string& id : ids) {
            fs::remove_all(reviewFolder(id));
        }
    }

    // An item of this test, with reviews scripted page by page.
    fake::Item item(const std::string& id, bool tmall, fake::ReviewScript script) {
        // Overrides tmall, the title and desktopSearchPage on the marketplace's own item, then
        // stores it back with its scripted reviews; listing the id lets TearDown delete its
        // photos.
        fake::Item it = market->item(id);
        it.tmall = tmall;
        it.title = "评价测试 " + id;
        it.desktopSearchPage = 0;
        market->setItem(it);
        market->setReviews(id, std::move(script));
        ids.push_back(id);
        return it;
    }
    static fs::path reviewFolder(const std::string& id) {
        // Photos are saved beside the test program in IMG followed by the item id.
        return fs::path(ProgramFolder()) / ("IMG" + id);
    }
    // A photo address as the review services give them: no scheme.
    std::string photo(const std::string& name) {
        const std::string base = market->baseUrl(fake::kPictures);
        return base.substr(base.find("//")) + "/imgextra/i1/O1CN01r" + name;
    }
    static std::vector<fake::Review> plainReviews(int count, const std::string& prefix = "评价") {
        std::vector<fake::Review> reviews;
        for (int i = 1; i <= count; ++i) {
            // Texts are the prefix plus a number from 1, with no photos, so a page of these reads
            // 评价1, 评价2 and so on.
            reviews.push_back({prefix + std::to_string(i), {}});
        }
        return reviews;
    }

    // Runs one whole collection of the item and waits until it has ended by itself.
    void collect(const fake::Item& it) {
        ui->type(kReviewAddressBox, market->itemPageUrl(it.id, it.tmall));
        collectAddress();
    }
    void collectAddress() {
        // The button may still show another caption from an earlier run; the extra click brings
        // back the collect caption, so the next click starts.
        if (ui->GetControlText(kCollectButton) != kCollectCaption) {
            ASSERT_TRUE(ui->click(kCollectButton));  // puts 开始采集 back
        }
        ASSERT_TRUE(ui->click(kCollectButton));
        // The click only starts a worker, so waiting for the workers is what ensures the
        // collection has ended before results are read.
        ui->waitForWorkers();
    }
    std::string cell(int row, int column) { return ui->ListGetCell(kReviewList, row, column); }
    // The texts written to a control, in order.
    std::vector<std::string> textsOf(const std::string& control) {
        std::vector<std::string> texts;
        const std::string prefix = "SetControlText " + control + "=";
        for (const std::string& entry : ui->log()) {
            // rfind with position 0 tests whether the entry starts with the prefix.
            if (entry.rfind(prefix, 0) == 0) {
                texts.push_back(entry.substr(prefix.size()));
            }
        }
        return texts;
    }

    test::Marketplace market;
    EventTable events;
    // Shared with the handlers; the browser tests read its browse() state.
    std::shared_ptr<ReviewState> state;
    std::unique_ptr<FakeUi> ui;
    std::vector<std::string> ids;
};

// ---- the Taobao collector ----

TEST_F(Reviews, TaobaoPagesFollowTheTotal) {
    // Worked: with 20 reviews a page, a total of 40 asks three pages and 39 asks two, while 0
    // still asks one page; a third scripted page is only served when asked for.
    const struct {
        int total;
        int pages;
    } cases[] = {{40, 3}, {39, 2}, {0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        // The id ends in the page count, so each case gets its own item and folder.
        const std::string id = "56000000010" + std::to_string(c.pages);
        fake::ReviewScript script;
        script.pages = {{plainReviews(20)}, {plainReviews(20)}, {plainReviews(1)}};
        script.total = c.total;
        const fake::Item it = item(id, false, script);
        // Clearing the log makes the request counts below belong to this case alone.
        market->clearLog();
        collect(it);

        const auto requests = market->requests(fake::kTaobaoRate);
        ASSERT_EQ(requests.size(), static_cast<std::size_t>(c.pages));
        for (int p = 1; p <= c.pages; ++p) {
            const fake::LoggedRequest& r = requests[static_cast<std::size_t>(p - 1)];
            const std::string stamp = r.query("_ksTS");
            // The _ksTS stamp must be 18 characters long; only its first 13 go into the expected
            // address, so the other five may differ.
            ASSERT_EQ(stamp.size(), 13u + 5) << stamp;
            EXPECT_EQ(r.target, TaobaoReviewAddress("", id, it.sellerId, p, stamp.substr(0, 13)));
        }
        std::vector<std::string> progress;
        for (int p = 1; p <= c.pages; ++p) {
            progress.push_back(std::to_string(p) + "/" + std::to_string(c.pages));
        }
        EXPECT_EQ(textsOf(kReviewProgressLabel), progress);
        ui = std::make_unique<FakeUi>(&events);  // a fresh list for the next case
    }
}

TEST_F(Reviews, TaobaoRowsPhotosAndPrice) {
    std::vector<fake::Review> first = plainReviews(20);
    // Rows 5 and 7 carry three and two photos, mixing .jpg and .png, so the saved extension must
    // follow each address.
    first[4] = {"第五条:) 好评👍", {photo("1_a.jpg"), photo("2_b.jpg"), photo("3_c.jpg")}};
    first[6] = {"两张", {photo("4_d.jpg"), photo("5_e.png")}};
    fake::ReviewScript script;
    script.pages = {{first}, {plainReviews(3, "二页")}};
    const fake::Item it = item("560000000201", false, script);
    collect(it);

    ASSERT_EQ(ui->rowCount(kReviewList), 23);
    // A row is the running number, the text and the photo count 有N图.
    EXPECT_EQ(ui->row(kReviewList, 0), (std::vector<std::string>{"1", "评价1", "有0图"}));
    EXPECT_EQ(ui->row(kReviewList, 4), (std::vector<std::string>{"5", "第五条:) 好评👍", "有3图"}));
    EXPECT_EQ(ui->row(kReviewList, 6), (std::vector<std::string>{"7", "两张", "有2图"}));
    EXPECT_EQ(ui->row(kReviewList, 22), (std::vector<std::string>{"23", "二页3", "有0图"}));
    // The last row added is left selected.
    EXPECT_EQ(ui->ListSelectedRow(kReviewList), 22);
    EXPECT_EQ(ui->GetControlText(kDiscountPriceBox), it.priceWap);
    EXPECT_EQ(ui->GetControlText(kReviewProgressLabel), "2/2");
    EXPECT_TRUE(ui->messages().empty());

    // Only reviews with photos have a folder; every photo is the bytes the address serves.
    const Files files = FilesUnder(reviewFolder(it.id));
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) {
        names.push_back(name);
    }
    // Folders are numbered by row and files by photo order, three digits from 001 each, keeping
    // the address's extension; reviews without photos get no folder.
    EXPECT_EQ(names, (std::vector<std::string>{"005/001.jpg", "005/002.jpg", "005/003.jpg",
                                               "007/001.jpg", "007/002.png"}));
    EXPECT_EQ(NamesIn(reviewFolder(it.id)), (std::vector<std::string>{"005", "007"}));
    EXPECT_EQ(files.at("005/002.jpg"), WebAccessObject("https:" + photo("2_b.jpg")));
    EXPECT_EQ(files.at("007/002.png"), WebAccessObject("https:" + photo("5_e.png")));
    // The .png must be larger than 50 bytes, so an empty or near-empty answer cannot pass.
    EXPECT_GT(files.at("007/002.png").size(), 50u);

    // The download counter counts up, photo by photo, before the final count.
    std::vector<std::string> counter;
    // Column 2 of row 4 (the fifth review) holds the photo counter while it downloads.
    const std::string prefix = "ListSetCell " + std::string(kReviewList) + " 4,2=";
    for (const std::string& entry : ui->log()) {
        if (entry.rfind(prefix, 0) == 0) {
            counter.push_back(entry.substr(prefix.size()));
        }
    }
    EXPECT_EQ(counter, (std::vector<std::string>{"正在下载...1/3", "正在下载...2/3",
                                                 "正在下载...3/3", "有3图"}));
    // The pause after each page.
    const std::vector<int> pauses = ui->pauses();
    // Two pages give exactly two pauses of kPagePauseMs.
    EXPECT_EQ(std::count(pauses.begin(), pauses.end(), kPagePauseMs), 2);
}

// A second collection appends: its first row is 21, not 1, and its photos go to folder 021.
TEST_F(Reviews, RowNumbersAndFoldersContinueAcrossCollections) {
    fake::ReviewScript script;
    script.pages = {{plainReviews(20)}};
    const fake::Item it = item("560000000301", false, script);
    collect(it);
    fake::ReviewScript second;
    // One page holding a single review with one photo.
    second.pages = {{{{"又一条", {photo("6_f.jpg")}}}}};
    market->setReviews(it.id, second);
    collect(it);

    ASSERT_EQ(ui->rowCount(kReviewList), 21);
    EXPECT_EQ(ui->row(kReviewList, 20), (std::vector<std::string>{"21", "又一条", "有1图"}));
    EXPECT_TRUE(fs::is_regular_file(reviewFolder(it.id) / "021" / "001.jpg"));
}

// ---- the Tmall collector ----

TEST_F(Reviews, TmallPagesFollowTheLastPage) {
    // Tmall pages follow lastPage in the answer: 3 asks all three scripted pages, 1 asks only the
    // first.
    for (const int lastPage : {3, 1}) {
        SCOPED_TRACE(lastPage);
        const std::string id = "57000000010" + std::to_string(lastPage);
        fake::ReviewScript script;
        script.pages = {{plainReviews(2)}, {plainReviews(2)}, {plainReviews(2)}};
        script.lastPage = lastPage;
        fake::Item it = item(id, true, script);
        it.spuId = "";  // missing from the page: sent empty
        market->setItem(it);
        market->clearLog();
        collect(it);

        const auto requests = market->requests(fake::kTmallRate);
        ASSERT_EQ(requests.size(), static_cast<std::size_t>(lastPage));
        for (int p = 1; p <= lastPage; ++p) {
            const fake::LoggedRequest& r = requests[static_cast<std::size_t>(p - 1)];
            const std::string stamp = r.query("_ksTS");
            ASSERT_EQ(stamp.size(), 13u + 5) << stamp;
            EXPECT_EQ(r.target,
                      TmallReviewAddress("", id, "", it.sellerId, p, stamp.substr(0, 13)));
        }
        EXPECT_EQ(ui->rowCount(kReviewList), 2 * lastPage);
        EXPECT_EQ(ui->GetControlText(kDiscountPriceBox), it.priceWap);
        ui = std::make_unique<FakeUi>(&events);
    }
}

TEST_F(Reviews, TmallProgressIsWrittenAfterEachPagesRows) {
    fake::ReviewScript script;
    script.pages = {
        {{{"甲", {photo("7_g.jpg"), photo("8_h.png")}}}}, {plainReviews(1)}, {plainReviews(1)}};
    const fake::Item it = item("570000000201", true, script);
    collect(it);

    std::vector<std::string> order;
    for (const std::string& entry : ui->log()) {
        if (entry.rfind("ListAddRow", 0) == 0) {
            order.push_back("row");
        } else if (entry.rfind(std::string("SetControlText ") + kReviewProgressLabel, 0) == 0) {
            order.push_back(entry.substr(entry.find('=') + 1));
        }
    }
    // Each page's rows are added before its progress label is written.
    EXPECT_EQ(order, (std::vector<std::string>{"row", "1/3", "row", "2/3", "row", "3/3"}));
    EXPECT_EQ(NamesIn(reviewFolder(it.id) / "001"),
              (std::vector<std::string>{"001.jpg", "002.png"}));
}

TEST_F(Reviews, TmallAnswerWithoutLastPageIsAskedAgainAfterGrowingPauses) {
    // A first retry pause of 40 ms keeps the test short; later pauses double from it.
    const CollectOptions options{.photosInFlight = kPhotosInFlight, .firstRetryPauseMs = 40};
    const struct {
        int without;
        std::size_t requests;
        std::vector<int> pauses;
        int rows;
    } cases[] = {{2, 3, {40, 80, kPagePauseMs}, 1},
                 {100, 1 + kLastPageRetries, {40, 80, 160, 320, 640}, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.without);
        fake::ReviewScript script;
        script.pages = {{plainReviews(1)}};
        script.withoutLastPage = c.without;
        // without % 10 gives ids ending in 2 and 0, one per case.
        const fake::Item it = item("57000000030" + std::to_string(c.without % 10), true, script);
        market->clearLog();
        ui->type(kReviewAddressBox, market->itemPageUrl(it.id, true));
        // CollectReviews is called directly, and its results are read as soon as it returns.
        CollectReviews(*ui, options);

        EXPECT_EQ(market->requests(fake::kTmallRate).size(), c.requests);
        EXPECT_EQ(ui->pauses(), c.pauses);
        EXPECT_EQ(ui->rowCount(kReviewList), c.rows);
        ui = std::make_unique<FakeUi>(&events);
    }
}

// ---- shared steps ----

// A pasted mobile link or a bare number collects that item's reviews into its folder, where the
// browser finds its photos. On the configured item page, fetched as typed, the id parameter is
// the item even after a long shop_id, which the reading of the text alone takes for it.
TEST_F(Reviews, PastedLinksAndNumbersCollectTheItemTheyName) {
    fake::ReviewScript script;
    script.pages = {{{{"带图", {photo("7_t.jpg")}}, {"没有图", {}}}}};
    const fake::Item mobile = item("560000000901", false, script);
    const fake::Item number = item("560000000902", false, script);
    const fake::Item shop = item("560000000903", true, script);
    const std::string shopId = "100000000001";
    ids.push_back(shopId);  // removed again should the shop id pass for the item
    const std::string shopPage =
        "/item.htm?spm=a1&shop_id=" + shopId + "&id=" + shop.id + "&skuId=4";
    // Worked: a mobile i<id>.htm link and a padded bare number both fetch /item.htm?id=<id> on
    // Taobao, while the Tmall link is fetched with its own path and query.
    const struct {
        std::string text;
        const fake::Item& it;
        const char* pageEndpoint;
        std::string pageTarget;
    } cases[] = {
        {"https://a.m.taobao.localhost/i" + mobile.id + ".htm?sid=ab12", mobile, fake::kTaobaoItem,
         "/item.htm?id=" + mobile.id},
        {" " + number.id + "\n", number, fake::kTaobaoItem, "/item.htm?id=" + number.id},
        {market->baseUrl(fake::kTmallItem) + shopPage, shop, fake::kTmallItem, shopPage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ui = std::make_unique<FakeUi>(&events);
        market->clearLog();
        ui->type(kReviewAddressBox, c.text);
        collectAddress();

        const auto pages = market->requests(c.pageEndpoint);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].target, c.pageTarget);
        const auto rates = market->requests(c.it.tmall ? fake::kTmallRate : fake::kTaobaoRate);
        ASSERT_EQ(rates.size(), 1u);
        // The review request names the item as itemId on Tmall and as auctionNumId on Taobao.
        EXPECT_EQ(rates[0].query(c.it.tmall ? "itemId" : "auctionNumId"), c.it.id);
        EXPECT_EQ(ui->rowCount(kReviewList), 2);
        EXPECT_EQ(NamesIn(reviewFolder(c.it.id)), std::vector<std::string>{"001"});

        ui->selectRow(kReviewList, 0);
        ui->fire(kReviewList, Event::DoubleClicked);
        // Only the first review has a photo, so the browser shows one of one.
        EXPECT_EQ(ui->GetControlText(kBrowserWindow), "图片浏览 1/1");
        EXPECT_EQ(ui->GetPictureBytes(kBrowserPicture),
                  ReadFileBytes((reviewFolder(c.it.id) / "001" / "001.jpg").string()));
    }
    // The shop id never got a photo folder.
    EXPECT_FALSE(fs::exists(reviewFolder(shopId)));
}

TEST_F(Reviews, AnAddressWithoutItemIdEndsAtOnceAndWritesNothing) {
    const std::vector<std::string> before = NamesIn(ProgramFolder());
    // An item page whose id parameter is renamed, a bare id= text, and an empty box: none may
    // reach a review or search endpoint.
    for (const std::string& address : {market->itemPageUrl("560000000401", false) + "&x=1",
                                       std::string("id=1234567890"), std::string()}) {
        SCOPED_TRACE(address);
        std::string changed = address;
        if (const auto at = changed.find("id=56"); at != std::string::npos) {
            changed.replace(at, 3, "nid0=");  // the page exists, the address names no id
        }
        market->clearLog();
        ui->type(kReviewAddressBox, changed);
        collectAddress();
        EXPECT_TRUE(market->requests(fake::kTaobaoRate).empty());
        EXPECT_TRUE(market->requests(fake::kTmallRate).empty());
        EXPECT_TRUE(market->requests(fake::kDesktopSearch).empty());
    }
    // No folder was created beside the program.
    EXPECT_EQ(NamesIn(ProgramFolder()), before);
    EXPECT_EQ(ui->rowCount(kReviewList), 0);
}

// desktopSearchPage 2 puts the item in the third search, the one with s=88, so exactly three
// searches are made.
TEST_F(Reviews, PriceFromALaterPageAndNoPriceAfterAHundredPages) {
    fake::ReviewScript script;
    script.pages = {{plainReviews(1)}};
    fake::Item later = item("560000000501", false, script);
    later.desktopSearchPage = 2;
    market->setItem(later);
    collect(later);
    auto searches = market->requests(fake::kDesktopSearch);
    ASSERT_EQ(searches.size(), 3u);
    EXPECT_EQ(searches[2].query("s"), "88");
    EXPECT_EQ(searches[2].query("q"), later.title);
    EXPECT_EQ(ui->GetControlText(kDiscountPriceBox), later.priceWap);

    fake::Item never = item("560000000502", false, script);
    never.desktopSearchPage = -1;
    market->setItem(never);
    market->clearLog();
    collect(never);
    searches = market->requests(fake::kDesktopSearch);
    ASSERT_EQ(searches.size(), static_cast<std::size_t>(kPriceSearchPages));
    // A search that never finds the item stops after kPriceSearchPages requests, the last with
    // offset (kPriceSearchPages - 1) * 44, following 88 on the third.
    EXPECT_EQ(searches.back().query("s"), std::to_string((kPriceSearchPages - 1) * 44));
    EXPECT_EQ(ui->GetControlText(kDiscountPriceBox), "");
    EXPECT_EQ(ui->rowCount(kReviewList), 2);  // the collection went on

    // A page without results (here a server error) ends the look-up at once.
    market->setFault(fake::kDesktopSearch, fake::Fault{});
    market->clearLog();
    collect(later);
    EXPECT_EQ(market->requests(fake::kDesktopSearch).size(), 1u);
    EXPECT_EQ(ui->GetControlText(kDiscountPriceBox), "");
    // Rows accumulate in the same list across collections: 1, 2, then 3.
    EXPECT_EQ(ui->rowCount(kReviewList), 3);
}

TEST_F(Reviews, AStopMidCollectionWritesNothingMore) {
    std::vector<fake::Review> reviews;
    for (int i = 1; i <= 20; ++i) {
        reviews.push_back(
            {"带图" + std::to_string(i),
             {photo(std::to_string(i) + "_x.jpg"), photo(std::to_string(i) + "_y.png")}});
    }
    fake::ReviewScript script;
    script.pages = {{reviews}, {reviews}};
    const fake::Item it = item("560000000601", false, script);
    // Slowing each picture answer by 100 ms keeps the collection running long enough to stop it
    // partway.
    market->setLatency(fake::kPictures, 100ms);
    ui->type(kReviewAddressBox, market->itemPageUrl(it.id, false));
    ASSERT_TRUE(ui->click(kCollectButton));
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // Waits, for at most 20 seconds, until at least three photos are on disk.
    while (FilesUnder(reviewFolder(it.id)).size() < 3 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    // The second click stops the collection; the caption must be back at once, before the workers
    // end.
    ASSERT_TRUE(ui->click(kCollectButton));
    EXPECT_EQ(ui->GetControlText(kCollectButton), kCollectCaption);
    const Files atStop = FilesUnder(reviewFolder(it.id));
    const int rowsAtStop = ui->rowCount(kReviewList);
    ui->waitForWorkers();
    std::this_thread::sleep_for(300ms);
    // After the workers end and 300 ms more pass, the files and rows must be exactly those present
    // at the stop.
    EXPECT_EQ(FilesUnder(reviewFolder(it.id)), atStop);
    EXPECT_EQ(ui->rowCount(kReviewList), rowsAtStop);
    // Page one alone holds 40 photos, so fewer than that proves the stop came partway through.
    EXPECT_LT(atStop.size(), 40u);
}

TEST_F(Reviews, ALoginWallIsSaidOnceAndWhatCameBeforeStays) {
    const struct {
        const char* where;
        const char* endpoint;
        bool tmall;
        int rows;  // kept from before the wall
        bool price;
    } places[] = {
        {"item page", fake::kTaobaoItem, false, 0, false},
        {"desktop search", fake::kDesktopSearch, false, 40, false},
        {"Taobao review page 2", fake::kTaobaoRate, false, 20, true},
        {"Tmall review page 2", fake::kTmallRate, true, 20, true},
    };
    // n gives each wall and place pair an item id of its own.
    int n = 0;
    for (const test::WallPage& wall : test::wallPages()) {
        for (const auto& place : places) {
            SCOPED_TRACE(wall.name + " at " + place.where);
            fake::ReviewScript script;
            script.pages = {{plainReviews(20)}, {plainReviews(20)}};
            const fake::Item it =
                item("5900000001" + std::to_string(10 + n++), place.tmall, script);
            // The wall stands in for every answer of the endpoint but the first review page.
            // The answer is the handler's own copy: the server's threads may still hold the
            // handler when the page list is gone.
            const fake::Answer answer{200, wall.contentType, wall.body, {}};
            market->setHandler(place.endpoint, [answer](const fake::LoggedRequest& r) {
                if (r.query("currentPageNum") == "1" || r.query("currentPage") == "1") {
                    return std::optional<fake::Answer>();
                }
                return std::optional<fake::Answer>(answer);
            });
            market->clearLog();
            ui = std::make_unique<FakeUi>(&events);
            collect(it);
            // The handler is cleared at once, so the next place starts from the plain script.
            market->setHandler(place.endpoint, nullptr);

            const auto messages = ui->messages();
            // The wall is reported once, in one message from the worker, captioned 信息：.
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, wall.message());
            EXPECT_EQ(messages[0].caption, "信息：");
            EXPECT_TRUE(messages[0].fromWorker);
            EXPECT_EQ(ui->rowCount(kReviewList), place.rows);
            EXPECT_EQ(ui->GetControlText(kDiscountPriceBox), place.price ? it.priceWap : "");
            // Asked once: the wall is not asked again and again.
            EXPECT_LE(market->requests(place.endpoint).size(), 2u);
        }
    }
}

// The escaping item's photo addresses try to leave the folder, for both collectors in turn.
TEST_F(Reviews, PhotoAddressesThatTryToLeaveStayInTheirReviewFolder) {
    const fs::path program(ProgramFolder());
    const auto parentBefore = NamesIn(program.parent_path());
    ids.push_back(fake::kEscapingItemId);
    for (const bool tmall : {false, true}) {
        SCOPED_TRACE(tmall ? "Tmall" : "Taobao");
        fs::remove_all(reviewFolder(fake::kEscapingItemId));
        ui->type(kReviewAddressBox, market->itemPageUrl(fake::kEscapingItemId, tmall));
        collectAddress();
        const Files saved = FilesUnder(reviewFolder(fake::kEscapingItemId));
        EXPECT_FALSE(saved.empty());
        for (const auto& [path, bytes] : saved) {
            // NNN/NNN.ext, with an extension of letters and digits only.
            EXPECT_EQ(path.find_first_not_of(
                          "0123456789/.abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"),
                      std::string::npos)
                << path;
            // Characters 4 and 8 must be the slash and the dot of NNN/NNN.ext; a path shorter than
            // 8 gives an empty string and fails.
            EXPECT_EQ(path.size() >= 8 ? path.substr(3, 1) + path.substr(7, 1) : "", "/.") << path;
            EXPECT_FALSE(bytes.empty()) << path;
        }
    }
    // Nothing new appeared next to the program folder, nor at /tmp/出逃.
    EXPECT_EQ(NamesIn(program.parent_path()), parentBefore);
    EXPECT_FALSE(fs::exists("/tmp/出逃"));
}

// ---- the picture browser ----

class Browser : public Reviews {
protected:
    // One collection gives row 0 three photos (.jpg, .png, .jpg), row 1 none and row 2 one, so
    // folders 001 and 003 exist.
    void SetUp() override {
        Reviews::SetUp();
        fake::ReviewScript script;
        script.pages = {{{{"三张", {photo("1_p.jpg"), photo("2_q.png"), photo("3_r.jpg")}},
                          {"没有图", {}},
                          {"一张", {photo("4_s.jpg")}}}}};
        it = item("560000000701", false, script);
        collect(it);
        folder = reviewFolder(it.id);
    }
    // Double-clicks a row; the browser's caption afterwards, or empty when none opened.
    std::string open(int row) {
        // Counting opened windows tells a newly opened browser from one left over from before.
        const std::size_t before = ui->openedWindows().size();
        ui->selectRow(kReviewList, row);
        ui->fire(kReviewList, Event::DoubleClicked);
        return ui->openedWindows().size() == before ? std::string()
                                                    : ui->GetControlText(kBrowserWindow);
    }
    std::string step(const char* button) {
        ui->click(button);
        return ui->GetControlText(kBrowserWindow);
    }
    Bytes shown() { return ui->GetPictureBytes(kBrowserPicture); }
    Bytes file(const std::string& name) { return ReadFileBytes((folder / name).string()); }

    fake::Item it;
    fs::path folder;
};

TEST_F(Browser, StepsThroughThreePhotosOfMixedExtensions) {
    EXPECT_EQ(open(0), "图片浏览 1/3");
    EXPECT_EQ(shown(), file("001/001.jpg"));
    EXPECT_EQ(step(kBrowserNext), "图片浏览 2/3");
    EXPECT_EQ(shown(), file("001/002.png"));
    EXPECT_EQ(step(kBrowserNext), "图片浏览 3/3");
    EXPECT_EQ(shown(), file("001/003.jpg"));
    // Next past the last photo wraps to the first, and previous from the first wraps to the last.
    EXPECT_EQ(step(kBrowserNext), "图片浏览 1/3");
    EXPECT_EQ(step(kBrowserPrevious), "图片浏览 3/3");
    EXPECT_EQ(shown(), file("001/003.jpg"));
    EXPECT_NE(file("001/002.png"), file("001/001.jpg"));
}

TEST_F(Browser, OnePhotoNoPhotoAndUnfinishedRows) {
    EXPECT_EQ(open(1), "");  // 有0图
    EXPECT_EQ(open(2), "图片浏览 1/1");
    // With one photo, both buttons stay on 1/1.
    EXPECT_EQ(step(kBrowserNext), "图片浏览 1/1");
    EXPECT_EQ(step(kBrowserPrevious), "图片浏览 1/1");
    EXPECT_EQ(shown(), file("003/001.jpg"));
    // A row still downloading counts no photos.
    ui->ListSetCell(kReviewList, 0, kReviewPhotoColumn, "正在下载...2/3");
    const std::size_t opened = ui->openedWindows().size();
    EXPECT_EQ(open(0), "");
    EXPECT_EQ(ui->openedWindows().size(), opened);
}

TEST_F(Browser, AnotherItemsAddressFindsNoPhotosButStillCounts) {
    // The browser looks in the folder of the id in the address box, not of the collected item: the
    // row's count still gives three captions, but the pictures are empty.
    ui->type(kReviewAddressBox, market->itemPageUrl("560000000799", false));
    EXPECT_EQ(open(0), "图片浏览 1/3");
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(step(kBrowserNext), "图片浏览 2/3");
    EXPECT_TRUE(shown().empty());
    // Without any item id there is no folder to look in at all.
    ui->type(kReviewAddressBox, "https://item.taobao.localhost/item.htm");
    EXPECT_EQ(open(0), "图片浏览 1/3");
    EXPECT_TRUE(shown().empty());
    // Without an id in the address, browse() holds no file name.
    EXPECT_TRUE(state->browse().fileName().empty());
}

}  // namespace
}  // namespace quillet
