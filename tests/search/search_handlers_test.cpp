// The four search handlers on FakeUi against the fake marketplace on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fake_ui.h"
#include "marketplace.h"
#include "net/endpoints.h"
#include "search/handlers.h"
#include "search/search_page.h"
#include "search_items.h"
#include "wall_pages.h"

namespace quillet {
namespace {

using fake::SearchItem;
using Page = std::vector<SearchItem>;

// Caption of the messages that reject input before any search; the wall test expects the same
// caption on login and verification messages.
const std::string kCheckCaption = "Velmara电商学院友情提示：";

// n items with IDs prefix1 .. prefixN.
Page items(const std::string& prefix, int n) {
    Page page;
    for (int i = 1; i <= n; ++i) {
        page.push_back(test::SearchItemFor(prefix + std::to_string(i)));
    }
    return page;
}

// events is declared before ui because ui is built with a pointer to it and members are
// initialized in declaration order. SetUp binds the search handlers into that table so each
// ui.click runs them.
class SearchHandlers : public ::testing::Test {
protected:
    void SetUp() override { BindSearchHandlers(events); }

    // Every request the fake marketplace logged on the mobile search endpoint since the last
    // clearLog.
    std::vector<fake::LoggedRequest> searches() const {
        return market->requests(fake::kMobileSearch);
    }
    // Page numbers asked for, in the order they arrived.
    std::vector<std::string> pagesAsked() const {
        // List handlers keep several pages in flight, so their tests sort this before comparing;
        // the finders' tests compare it unsorted.
        std::vector<std::string> pages;
        for (const auto& r : searches()) {
            pages.push_back(r.query("page"));
        }
        return pages;
    }
    // at() throws on a row shorter than col, which fails the test instead of reading past the row.
    std::vector<std::string> column(const std::string& list, int col) const {
        std::vector<std::string> cells;
        for (int r = 0; r < ui.rowCount(list); ++r) {
            cells.push_back(ui.row(list, r).at(static_cast<std::size_t>(col)));
        }
        return cells;
    }
    // Decimal strings from from to to, both included, to compare with the rank column.
    static std::vector<std::string> numbers(int from, int to) {
        std::vector<std::string> out;
        for (int i = from; i <= to; ++i) {
            out.push_back(std::to_string(i));
        }
        return out;
    }

    test::Marketplace market;
    EventTable events;
    FakeUi ui{&events};
};

// ---- ranking list (获取) ----

TEST_F(SearchHandlers, RankingListRanksOnAcrossPagesAndFillsEveryColumn) {
    // Row 1 (0-based) is paid with no review count and must show 车位 in column 3. Row 2 has isB2c
    // "1" and row 3 lacks the field, and both expect the same shop-type text, different from the
    // default row's.
    Page first = items("a", 20);
    first[1].commentCount = "";  // a paid slot without reviews
    first[1].isP4p = "true";
    first[2].isB2c = "1";
    first[3].isB2c.reset();
    market->setSearchPages("连衣裙", std::vector<Page>{first, items("b", 18)});
    ui.type("编辑框_关键词", "连衣裙");
    ui.type("编辑框_页数", "2");
    ASSERT_TRUE(ui.click("获取"));

    const std::string list = "超级列表框_排名";
    // Ranks run on across pages: 20 from page 1 and 18 from the short page 2 give 38 rows, and the
    // first item of page 2 is rank 21.
    ASSERT_EQ(ui.rowCount(list), 38);
    EXPECT_EQ(column(list, 0), numbers(1, 38));
    std::vector<std::string> ids;
    for (const char* prefix : {"a", "b"}) {
        for (int i = 1; i <= (prefix[0] == 'a' ? 20 : 18); ++i) {
            ids.push_back(prefix + std::to_string(i));
        }
    }
    EXPECT_EQ(column(list, 8), ids);
    EXPECT_EQ(ui.row(list, 0),
              (std::vector<std::string>{"1", "标题a1", "1a1", "7", "店铺a1", "淘宝", "99.00",
                                        "59.00", "a1", "浙江 杭州"}));
    EXPECT_EQ(ui.row(list, 1)[3], "车位");
    EXPECT_EQ(ui.row(list, 2)[5], "天猫");
    EXPECT_EQ(ui.row(list, 3)[5], "天猫");
    EXPECT_EQ(ui.row(list, 20)[0], "21");  // first item of page 2
    EXPECT_TRUE(ui.messages().empty());
    // Both pages may be in flight at once, so their arrival order is sorted away.
    auto asked = pagesAsked();
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"1", "2"}));

    // A second press starts over at rank 1.
    ui.type("编辑框_页数", "1");
    // The list is cleared first: one page gives 20 rows ranked from 1, not from 39.
    ui.click("获取");
    ASSERT_EQ(ui.rowCount(list), 20);
    EXPECT_EQ(column(list, 0), numbers(1, 20));
}

// The whole search over https, as against the live marketplace: the certificate verifies only
// because QUILLET_CA_FILE names it, and the answer's type names no charset.
TEST_F(SearchHandlers, RankingListOverHttpsTrustsTheNamedCertificate) {
    // secure serves https with a certificate that the process does not trust until
    // trustCertificate is called.
    test::Marketplace secure(test::Marketplace::https());
    secure->setSearchPages("连衣裙", std::vector<Page>{items("s", 3)});
    // The handlers must already point at an https address, or the certificate check below would
    // prove nothing.
    ASSERT_TRUE(Endpoint("mobile_search").starts_with("https://")) << Endpoint("mobile_search");
    ui.type("编辑框_关键词", "连衣裙");
    ui.type("编辑框_页数", "1");
    const std::string list = "超级列表框_排名";

    // Unknown certificate: the handshake fails, no search arrives and the list stays empty.
    ASSERT_TRUE(ui.click("获取"));
    EXPECT_EQ(ui.rowCount(list), 0);
    EXPECT_TRUE(secure->requests(fake::kMobileSearch).empty());

    secure.trustCertificate();
    ASSERT_TRUE(ui.click("获取"));
    ASSERT_EQ(ui.rowCount(list), 3);
    // The Chinese title and location still come out intact although the answer names no charset.
    EXPECT_EQ(ui.row(list, 0),
              (std::vector<std::string>{"1", "标题s1", "1s1", "7", "店铺s1", "淘宝", "99.00",
                                        "59.00", "s1", "浙江 杭州"}));
    EXPECT_EQ(column(list, 8), (std::vector<std::string>{"s1", "s2", "s3"}));
    const auto sent = secure->requests(fake::kMobileSearch);
    ASSERT_EQ(sent.size(), 1u);
    // tls on the logged request shows that the one search went over the encrypted connection.
    EXPECT_TRUE(sent[0].tls);
}

TEST_F(SearchHandlers, FullWidthPageCountAndEveryKeywordByteEscaped) {
    ui.type("编辑框_关键词", "连衣裙 夏 a1");
    // The full-width digits ０２ are read as the page count 2, so two pages are asked.
    ui.type("编辑框_页数", "０２");
    ui.click("获取");

    const auto sent = searches();
    ASSERT_EQ(sent.size(), 2u);
    // The two requests may arrive in either order, so page 1 is picked by its query, not by its
    // index.
    const fake::LoggedRequest& first = sent[0].query("page") == "1" ? sent[0] : sent[1];
    EXPECT_EQ(first.method, "GET");
    EXPECT_EQ(first.path, "/search");
    EXPECT_EQ(first.body, "");
    // Every keyword byte is percent-encoded, the ASCII a and 1 included (%61%31), unlike
    // DesktopSearchAddress. The fixed parameters must match in order, with page last.
    EXPECT_EQ(first.target,
              "/search?event_submit_do_new_search_auction=1&_input_charset=utf-8&topSearch=1"
              "&atype=b&searchfrom=1&action=home%3Aredirect_app_action&from=1"
              "&q=%E8%BF%9E%E8%A1%A3%E8%A3%99%20%E5%A4%8F%20%61%31"
              "&sst=1&n=20&buying=buyitnow&m=api4h5&abtest=14&wlsort=14&page=1");
    // No pages were set for this keyword, so the market answers both with kSearchPageSize items
    // each.
    EXPECT_EQ(ui.rowCount("超级列表框_排名"), 2 * kSearchPageSize);  // generated full pages
}

// Each list button with its page-count box and its list, so the two list handlers run the same
// checks.
struct ListCase {
    const char* button;
    const char* pagesBox;
    const char* list;
};
const ListCase kLists[] = {
    {"获取", "编辑框_页数", "超级列表框_排名"},
    {"获取1", "编辑框_直通车页数", "超级列表框_直通车"},
};

TEST_F(SearchHandlers, EmptyPageCountAsksForItAndKeepsTheList) {
    for (const ListCase& c : kLists) {
        SCOPED_TRACE(c.button);
        // Cleared and given one old row, so each case starts from exactly one row.
        ui.ListClear(c.list);
        ui.ListAddRow(c.list, std::nullopt, std::string("old"));
        const auto before = ui.messages().size();
        // An empty box is refused with a message that has no buttons, and the old row is kept;
        // text that is not a positive number is handled otherwise, below.
        ui.type(c.pagesBox, "");
        ui.click(c.button);
        const auto messages = ui.messages();
        ASSERT_EQ(messages.size(), before + 1);
        EXPECT_EQ(messages.back().text, "请填写查询的页数");
        EXPECT_EQ(messages.back().buttons, 0);
        EXPECT_EQ(messages.back().caption, kCheckCaption);
        EXPECT_EQ(ui.rowCount(c.list), 1);
    }
    EXPECT_TRUE(searches().empty());
}

TEST_F(SearchHandlers, PageCountWithoutAPositiveNumberClearsAndFetchesNothing) {
    for (const ListCase& c : kLists) {
        // A lone space counts as typed text, not as an empty box: it is handled like 0 and -3.
        for (const char* count : {"0", "-3", "abc", " "}) {
            SCOPED_TRACE(std::string(c.button) + " \"" + count + "\"");
            // A row is added on every round, so the expected 0 rows shows the list is cleared even
            // though nothing is fetched.
            ui.ListAddRow(c.list, std::nullopt, std::string("old"));
            ui.type(c.pagesBox, count);
            ui.click(c.button);
            EXPECT_EQ(ui.rowCount(c.list), 0);
        }
    }
    EXPECT_TRUE(searches().empty());
    // Neither the zero nor the non-numeric counts raise any message.
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(SearchHandlers, FailedAndNonJsonPagesAddNoRowsAndTheSearchGoesOn) {
    // Page 2 is HTML, page 3 a 500 with an empty body and page 4 JSON without the item list; only
    // pages 1 and 5 hold items.
    fake::SearchPage html;
    html.rawBody = "<html><body>系统繁忙</body></html>";
    fake::SearchPage failed;
    failed.status = 500;
    failed.rawBody = "";
    fake::SearchPage noList;
    noList.rawBody = R"({"result":"ok","totalPage":"5"})";
    std::vector<fake::SearchPage> pages(5);
    pages[0].items = items("a", 3);
    pages[1] = html;
    pages[2] = failed;
    pages[3] = noList;
    pages[4].items = items("e", 2);
    market->setSearchPages("k", pages);
    ui.type("编辑框_关键词", "k");
    ui.type("编辑框_页数", "5");
    ui.click("获取");

    // Ranks run 1 to 5 with no gaps: the three broken pages take no rank numbers, unlike
    // WalkToItem, which counts a failed page as full.
    EXPECT_EQ(column("超级列表框_排名", 0), numbers(1, 5));
    EXPECT_EQ(column("超级列表框_排名", 8),
              (std::vector<std::string>{"a1", "a2", "a3", "e1", "e2"}));
    // All five pages are still asked, and a broken page raises no message.
    EXPECT_EQ(searches().size(), 5u);
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(SearchHandlers, ListPagesComeFourAtATimeAndAreListedInPageOrder) {
    std::vector<Page> pages;
    for (int p = 1; p <= 10; ++p) {
        pages.push_back(items("p" + std::to_string(p) + "-", 2));
    }
    market->setSearchPages("裙", pages);
    std::atomic<int> active{0};
    std::atomic<int> most{0};
    // The hook runs on the server's threads: active counts requests in progress and most keeps the
    // peak. compare_exchange_weak reloads seen on failure, so the loop ends once most is at least
    // now.
    market->setHandler(fake::kMobileSearch, [&](const fake::LoggedRequest& r) {
        const int now = ++active;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        if (r.query("page") == "1") {
            // Typed while the search runs: the pages still to come keep the first keyword.
            ui.type("编辑框_关键词", "别的");
        }
        // Page 1 answers last of its group, so later pages wait for it.
        std::this_thread::sleep_for(std::chrono::milliseconds(r.query("page") == "1" ? 400 : 150));
        --active;
        // An empty answer lets the market reply with the page set above.
        return std::optional<fake::Answer>();
    });
    ui.type("编辑框_关键词", "裙");
    ui.type("编辑框_页数", "10");
    ui.click("获取");

    std::vector<std::string> ids;
    for (int p = 1; p <= 10; ++p) {
        for (int i = 1; i <= 2; ++i) {
            // Built by appending: GCC 12 gives a false -Wrestrict at -O3 for "p" + to_string(p).
            std::string id = "p";
            id.append(std::to_string(p)).append("-").append(std::to_string(i));
            ids.push_back(id);
        }
    }
    // Although page 1 answers last, its rows come first: rows are listed in page order, not in
    // arrival order.
    EXPECT_EQ(column("超级列表框_排名", 8), ids);
    EXPECT_EQ(column("超级列表框_排名", 0), numbers(1, 20));
    // The peak equals kListPagesInFlight: the first group fills the limit and no request goes past
    // it.
    EXPECT_EQ(most.load(), kListPagesInFlight);
    const auto sent = searches();
    ASSERT_EQ(sent.size(), 10u);
    for (const auto& r : sent) {
        // The keyword typed during page 1 reaches none of the requests, so the keyword is read
        // once, at the press.
        EXPECT_EQ(r.query("q"), "裙");
    }
}

// ---- paid-placement list (获取1) ----

TEST_F(SearchHandlers, PaidPlacementListKeepsOnlyTheTextTrueAndRanksOn) {
    // Only an isP4p of exactly "true" is kept: "false", "TRUE" and a missing field drop b, d and
    // e, leaving a, c, f, g and h.
    Page first{test::SearchItemFor("a", "true"), test::SearchItemFor("b", "false"),
               test::SearchItemFor("c", "true")};
    first[2].isB2c = "1";
    Page second{test::SearchItemFor("d", "TRUE"), test::SearchItemFor("e"),
                test::SearchItemFor("f", "true"), test::SearchItemFor("g", "true"),
                test::SearchItemFor("h", "true")};
    second[1].isP4p.reset();
    market->setSearchPages("直通车", std::vector<Page>{first, second});
    ui.type("编辑框_直通车关键词", "直通车");
    ui.type("编辑框_直通车页数", "2");
    ASSERT_TRUE(ui.click("获取1"));

    const std::string list = "超级列表框_直通车";
    // Ranks count only kept items, so f on page 2 is rank 3.
    EXPECT_EQ(column(list, 0), numbers(1, 5));
    EXPECT_EQ(column(list, 4), (std::vector<std::string>{"a", "c", "f", "g", "h"}));
    // This list has seven columns, with the id in column 4 and the shop type in column 5.
    EXPECT_EQ(ui.row(list, 0),
              (std::vector<std::string>{"1", "标题a", "1a", "店铺a", "a", "淘宝", "浙江 杭州"}));
    EXPECT_EQ(ui.row(list, 1)[5], "天猫");
    EXPECT_TRUE(ui.messages().empty());
}

// ---- rank finders (获取2, 获取3) ----

TEST_F(SearchHandlers, FinderStopsAtTheFirstMatchWithThePositionOnItsPage) {
    // The target at index 2 of page 1 is position 3, and the finder stops there after page 1.
    Page withTarget = items("x", 20);
    withTarget[2].itemNumId = "9003";
    market->setSearchPages("一页", std::vector<Page>{withTarget, items("y", 20)});
    ui.type("编辑框_关键词pm", "一页");
    ui.type("编辑框_id", "9003");
    ASSERT_TRUE(ui.click("获取2"));
    EXPECT_EQ(ui.GetControlText("透明标签jg"), "综合手机端排名查询：3名");
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "恭喜你宝贝正常！");
    EXPECT_EQ(ui.messages()[0].caption, "信息：");
    EXPECT_EQ(pagesAsked(), (std::vector<std::string>{"1"}));

    // The 7th item of page 4 shows 7, not 67.
    std::vector<Page> pages{items("p", 20), items("q", 20), items("r", 20), items("s", 20),
                            items("t", 20)};
    pages[3][6].itemNumId = "9407";
    market->setSearchPages("四页", pages);
    // clearLog makes pagesAsked cover only this second search, which asks pages 1 to 4 in order
    // and nothing after.
    market->clearLog();
    ui.type("编辑框_关键词pm", "四页");
    ui.type("编辑框_id", "9407");
    ui.click("获取2");
    EXPECT_EQ(ui.GetControlText("透明标签jg"), "综合手机端排名查询：7名");
    EXPECT_EQ(pagesAsked(), (std::vector<std::string>{"1", "2", "3", "4"}));
}

TEST_F(SearchHandlers, PaidFinderPassesOverTheSameIdWhenNotPaid) {
    // 8888 appears unpaid at index 4 of page 1 and index 1 of page 2. Only the paid copy at index
    // 4 of page 2 matches, shown as position 5 on that page.
    Page first = items("x", 20);
    first[4].itemNumId = "8888";  // unpaid on page 1
    Page second = items("y", 20);
    second[1].itemNumId = "8888";  // still unpaid
    second[4] = test::SearchItemFor("8888", "true");
    market->setSearchPages("车", std::vector<Page>{first, second});
    ui.type("编辑框_关键词ztc", "车");
    ui.type("编辑框_idztc", "8888");
    ASSERT_TRUE(ui.click("获取3"));
    EXPECT_EQ(ui.GetControlText("透明标签ztc"), "手机端直通车综合排名：5名");
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "恭喜您直通车正常");
    EXPECT_EQ(ui.messages()[0].caption, "信息：");
    EXPECT_EQ(pagesAsked(), (std::vector<std::string>{"1", "2"}));
}

TEST_F(SearchHandlers, FinderNotFoundScansAllItsPagesAndKeepsTheLabel) {
    market->setSearchPages("有", std::vector<Page>{Page{test::SearchItemFor("700")}});
    struct Case {
        const char* button;
        const char* keywordBox;
        const char* idBox;
        const char* label;
        const char* keyword;
        const char* id;
        int pages;
        const char* message;
    };
    // The rank finder scans 10 pages and the paid one 20. "700 " is not trimmed, so item 700 on
    // page 1 is missed, and the paid finder passes over 700 because it is unpaid.
    const Case cases[] = {
        {"获取2", "编辑框_关键词pm", "编辑框_id", "透明标签jg", "无此", "1", 10,
         "手机前10屏没有找到亲的商品！"},
        {"获取2", "编辑框_关键词pm", "编辑框_id", "透明标签jg", "有", "700 ", 10,
         "手机前10屏没有找到亲的商品！"},
        {"获取3", "编辑框_关键词ztc", "编辑框_idztc", "透明标签ztc", "无此", "1", 20,
         "很遗憾没有找到您的直通车"},
        {"获取3", "编辑框_关键词ztc", "编辑框_idztc", "透明标签ztc", "有", "700", 20,
         "很遗憾没有找到您的直通车"},  // listed, but not as a paid placement
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " " + c.keyword + " \"" + c.id + "\"");
        market->clearLog();
        const std::string labelBefore = ui.GetControlText(c.label);
        const auto before = ui.messages().size();
        ui.type(c.keywordBox, c.keyword);
        ui.type(c.idBox, c.id);
        ui.click(c.button);
        // Every page up to the finder's limit is asked, in order, even past the keyword's one set
        // page.
        EXPECT_EQ(pagesAsked(), numbers(1, c.pages));
        // A miss leaves the label as it was; only the message reports it.
        EXPECT_EQ(ui.GetControlText(c.label), labelBefore);
        const auto messages = ui.messages();
        ASSERT_EQ(messages.size(), before + 1);
        EXPECT_EQ(messages.back().text, c.message);
        EXPECT_EQ(messages.back().caption, "信息：");
    }
}

TEST_F(SearchHandlers, FinderWithoutKeywordOrIdOnlyAsks) {
    struct Case {
        const char* button;
        const char* keywordBox;
        const char* idBox;
        const char* keyword;
        const char* id;
        const char* message;
    };
    // Either box empty gives the same message, and each button has its own text.
    const Case cases[] = {
        {"获取2", "编辑框_关键词pm", "编辑框_id", "", "1", "请填写关键词"},
        {"获取2", "编辑框_关键词pm", "编辑框_id", "裙", "", "请填写关键词"},
        {"获取3", "编辑框_关键词ztc", "编辑框_idztc", "", "1", "请填内容"},
        {"获取3", "编辑框_关键词ztc", "编辑框_idztc", "裙", "", "请填内容"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " \"" + c.keyword + "\" \"" + c.id + "\"");
        const auto before = ui.messages().size();
        ui.type(c.keywordBox, c.keyword);
        ui.type(c.idBox, c.id);
        ui.click(c.button);
        const auto messages = ui.messages();
        ASSERT_EQ(messages.size(), before + 1);
        EXPECT_EQ(messages.back().text, c.message);
        EXPECT_EQ(messages.back().buttons, 0);
        EXPECT_EQ(messages.back().caption, kCheckCaption);
    }
    EXPECT_TRUE(searches().empty());
    // The labels keep their starting texts because no search ran.
    EXPECT_EQ(ui.GetControlText("透明标签jg"), "手机端综合排名：");
    EXPECT_EQ(ui.GetControlText("透明标签ztc"), "手机端直通车综合排名：");
}

TEST_F(SearchHandlers, FinderSkipsADroppedAndANonJsonPage) {
    fake::SearchPage html;
    html.rawBody = "<html>验证</html>";
    std::vector<fake::SearchPage> pages(3);
    pages[0].items = items("a", 20);  // dropped below
    pages[0].items[0].itemNumId = "555";
    pages[1] = html;
    pages[2].items = items("c", 20);
    pages[2].items[1].itemNumId = "555";
    market->setSearchPages("断", pages);
    // The first request's connection is dropped once, so page 1 and its 555 are lost. Page 2 is
    // not JSON, and the match at index 1 of page 3 shows as position 2.
    fake::Fault drop;
    drop.kind = fake::Fault::Kind::DropConnection;
    drop.times = 1;
    market->setFault(fake::kMobileSearch, drop);
    ui.type("编辑框_关键词pm", "断");
    ui.type("编辑框_id", "555");
    ui.click("获取2");
    EXPECT_EQ(ui.GetControlText("透明标签jg"), "综合手机端排名查询：2名");
    // Each page is asked once, in order: the dropped page is not asked again.
    EXPECT_EQ(pagesAsked(), (std::vector<std::string>{"1", "2", "3"}));
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "恭喜你宝贝正常！");
}

// Page 2 of every search is a login or verification page served as the answer (status 200).
// Each press says so once in the search's caption, keeps what pages before it gave, and asks for
// nothing after it; a finder then claims no "not found". An answer without items that merely
// links to the login page is an ordinary empty page.
TEST_F(SearchHandlers, AWallPageIsSaidOnceAndTheRowsBeforeItStay) {
    Page first = items("a", 20);
    // Page 1 has paid items a1 and a6, so the paid-placement list holds 2 rows before the wall.
    // Pages 2 and 3 have none, so it also holds 2 without a wall.
    first[0].isP4p = "true";
    first[5].isP4p = "true";
    market->setSearchPages("墙", std::vector<Page>{first, items("b", 20), items("c", 20)});
    std::vector<test::WallPage> answers = test::wallPages();
    // A control case: its body names the login address, yet LoginWall::None says it must be read
    // as an empty page.
    answers.push_back({"answer without items that links to the login page",
                       R"({"listItem":[],"tip":"<a href=\"//login.taobao.com/member/)"
                       R"(login.jhtml\">请登录</a>"})",
                       "application/json", LoginWall::None});

    struct Feature {
        std::string name;
        const char* button;
        const char* keywordBox;
        const char* secondBox;  // the page count, or the ID no page holds
        const char* list;       // nullptr for a finder
        int rowsBeforeWall;
        int rowsWithoutWall;
        int idColumn;
        const char* lastIdBeforeWall;
        // Defaulted so the two list entries can leave the finder fields out.
        const char* label = nullptr;  // a finder's
        int pages = 0;
        const char* notFound = nullptr;
    };
    // The ranking list expects 20 rows before a wall and 40 without one, since an item-less page 2
    // adds nothing and pages 1 and 3 give 20 each.
    const Feature features[] = {
        {"ranking list", "获取", "编辑框_关键词", "编辑框_页数", kRankingListView, 20, 40, 8,
         "a20"},
        {"paid-placement list", "获取1", "编辑框_直通车关键词", "编辑框_直通车页数",
         kPaidPlacementListView, 2, 2, 4, "a6"},
        {"rank finder", "获取2", "编辑框_关键词pm", "编辑框_id", nullptr, 0, 0, 0, nullptr,
         "透明标签jg", 10, "手机前10屏没有找到亲的商品！"},
        {"paid rank finder", "获取3", "编辑框_关键词ztc", "编辑框_idztc", nullptr, 0, 0, 0, nullptr,
         "透明标签ztc", 20, "很遗憾没有找到您的直通车"},
    };
    for (const test::WallPage& answer : answers) {
        // Only page 2 is replaced; std::nullopt lets pages 1 and 3 come from setSearchPages.
        market->setHandler(fake::kMobileSearch,
                           [answer](const fake::LoggedRequest& r) -> std::optional<fake::Answer> {
                               if (r.query("page") != "2") {
                                   return std::nullopt;
                               }
                               return fake::Answer{200, answer.contentType, answer.body, {}};
                           });
        for (const Feature& f : features) {
            SCOPED_TRACE(f.name + " / " + answer.name);
            market->clearLog();
            const auto before = ui.messages().size();
            const std::string labelBefore = f.label ? ui.GetControlText(f.label) : "";
            ui.type(f.keywordBox, "墙");
            // Lists get 3 pages, and finders an id that no page holds, so without a wall they must
            // report not found.
            ui.type(f.secondBox, f.list ? "3" : "不在");
            ASSERT_TRUE(ui.click(f.button));

            const bool wall = answer.wall != LoginWall::None;
            const auto messages = ui.messages();
            // A list says nothing unless it meets a wall, while a finder says exactly one thing
            // either way: the wall or its not-found text.
            ASSERT_EQ(messages.size(), before + (f.list && !wall ? 0 : 1));
            if (wall) {
                EXPECT_EQ(messages.back().text, answer.message());
                EXPECT_EQ(messages.back().buttons, 0);
                EXPECT_EQ(messages.back().caption, kCheckCaption);
            } else if (!f.list) {
                EXPECT_EQ(messages.back().text, f.notFound);
            }
            if (f.list) {
                const int rows = wall ? f.rowsBeforeWall : f.rowsWithoutWall;
                EXPECT_EQ(column(f.list, 0), numbers(1, rows));
                if (wall) {
                    // The last row is a page-1 item, so nothing from a page after the wall is
                    // listed.
                    EXPECT_EQ(column(f.list, f.idColumn).back(), f.lastIdBeforeWall);
                }
            } else {
                // A wall stops a finder after page 2; otherwise it scans all its pages.
                EXPECT_EQ(pagesAsked(), wall ? numbers(1, 2) : numbers(1, f.pages));
                // Neither a wall nor a miss changes a finder's label.
                EXPECT_EQ(ui.GetControlText(f.label), labelBefore);
            }
        }
    }
}

}  // namespace
}  // namespace quillet
