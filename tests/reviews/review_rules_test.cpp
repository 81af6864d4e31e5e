// The review collection's pure rules: item ids, page counts, the JSONP cut, the request
// addresses byte for byte, the price look-up in a desktop search page, the photo texts and the
// picture browser's stepping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reviews/browse_state.h"
#include "reviews/review_answer.h"

namespace quillet {
namespace {

// ItemIdOf takes the id= parameter in any letter case; 11 and 12 digits pass, while 10 digits, a
// leading zero, no parameter or an empty address give an empty string.
TEST(ReviewRules, ItemIdOfAnAddress) {
    const struct {
        const char* address;
        const char* id;
    } cases[] = {
        {"https://item.taobao.com/item.htm?id=560123456789", "560123456789"},
        {"https://detail.tmall.com/item.htm?spm=a1&id=12345678901&skuId=3", "12345678901"},
        {"https://item.taobao.com/item.htm?ID=560123456789", "560123456789"},  // any case
        {"https://item.taobao.com/item.htm?id=1234567890", ""},                // 10 digits
        {"https://item.taobao.com/item.htm?id=012345678901", ""},              // leading 0
        {"https://item.taobao.com/item.htm?x=1", ""},
        {"", ""},
        // The first that qualifies, digits only.
        {"?id=123&id=98765432101x", "98765432101"},
    };
    // In the last case the first id, 123, is too short, so the second is taken and cut at its
    // first non-digit, leaving the 11 digits 98765432101.
    for (const auto& c : cases) {
        EXPECT_EQ(ItemIdOf(c.address), c.id) << c.address;
    }
    // The folder is the id behind an IMG prefix; a 400-character id must still give a name of at
    // most 255 bytes, a common file-name limit.
    EXPECT_EQ(ReviewFolderName("560123456789"), "IMG560123456789");
    EXPECT_LE(ReviewFolderName(std::string(400, '7')).size(), 255u);
}

TEST(ReviewRules, PageCountsFromTotalsAndLastPages) {
    const auto taobao = [](const std::string& total) {
        return TaobaoPageCount("jsonp_tbcrate_reviews_list({\"qnaDisabled\":true,\"total\":" +
                               total + ",\"comments\":[]})");
    };
    // The expected counts fit total / 20 + 1 in integer division: 40 gives 2 + 1 = 3, 39 gives 1 +
    // 1 = 2, and 0 gives 1. A non-numeric total or an empty answer also gives 1.
    EXPECT_EQ(taobao("40"), 3);
    EXPECT_EQ(taobao("39"), 2);
    EXPECT_EQ(taobao("0"), 1);
    EXPECT_EQ(taobao("\"x\""), 1);
    EXPECT_EQ(TaobaoPageCount(""), 1);  // a failed fetch

    const auto tmall = [](const std::string& paginator) {
        return TmallLastPage("jsonp2800({\"rateDetail\":{\"paginator\":{" + paginator + "}}})");
    };
    // lastPage is read as given, but unlike the count above, a missing field or an empty answer
    // gives 0, not 1.
    EXPECT_EQ(tmall("\"lastPage\":3,\"page\":1"), 3);
    EXPECT_EQ(tmall("\"lastPage\":1,\"page\":1"), 1);
    EXPECT_EQ(tmall("\"page\":1,\"items\":20"), 0);
    EXPECT_EQ(TmallLastPage(""), 0);
}

TEST(ReviewRules, JsonpTextRunsToTheLastParenthesis) {
    // The text runs from the first parenthesis to the last one, so the ')' and '(' inside the
    // string value stay. CR, LF and spaces around the call are ignored.
    EXPECT_EQ(JsonpText("jsonp2800({\"a\":\"好:) 再来(\"})"), "{\"a\":\"好:) 再来(\"}");
    EXPECT_EQ(JsonpText("\r\n cb({})\r\n"), "{}");
    // A text with no call gives an empty result, and so does one whose last ')' comes before its
    // '('.
    EXPECT_EQ(JsonpText("no call"), "");
    EXPECT_EQ(JsonpText(")("), "");

    // Emoji and ':)' in a review's content survive, photo urls keep their // form, and an empty
    // photos array gives an empty list.
    const auto reviews = ReadTaobaoReviews(
        JsonpText("jsonp_tbcrate_reviews_list({\"total\":2,\"comments\":[{\"content\":\"好评:) 👍\","
                  "\"photos\":[{\"url\":\"//img/a.jpg\"},{\"url\":\"//img/b.png\"}]},"
                  "{\"content\":\"一般\",\"photos\":[]}]})"));
    ASSERT_EQ(reviews.size(), 2u);
    EXPECT_EQ(reviews[0].text, "好评:) 👍");
    EXPECT_EQ(reviews[0].photos, (std::vector<std::string>{"//img/a.jpg", "//img/b.png"}));
    EXPECT_TRUE(reviews[1].photos.empty());

    const auto tmall = ReadTmallReviews(
        "{\"rateDetail\":{\"rateList\":[{\"rateContent\":\"不错\",\"pics\":[\"//img/c.jpg\"]}],"
        "\"paginator\":{\"lastPage\":1}}}");
    ASSERT_EQ(tmall.size(), 1u);
    EXPECT_EQ(tmall[0].text, "不错");
    EXPECT_EQ(tmall[0].photos, std::vector<std::string>{"//img/c.jpg"});
    // A cut-off JSON body gives no reviews at all, not part of a list.
    EXPECT_TRUE(ReadTmallReviews("{\"rateDetail\":").empty());
}

TEST(ReviewRules, RequestAddressesByteForByte) {
    // Every parameter, empty ones included, is checked in its exact order. The page goes to
    // currentPageNum, pageSize stays 20, and the timestamp argument comes back in _ksTS with a
    // fixed suffix.
    EXPECT_EQ(TaobaoReviewAddress("https://rate.taobao.localhost:8080", "560123456789", "1234567",
                                  2, "1499505300042"),
              "https://rate.taobao.localhost:8080/feedRateList.htm?auctionNumId=560123456789"
              "&userNumId=1234567&currentPageNum=2&pageSize=20&rateType=&orderType=sort_weight"
              "&attribute=&sku=&hasSku=false&folded=0&ua=&_ksTS=1499505300042_1131"
              "&callback=jsonp_tbcrate_reviews_list");
    // The empty third argument is still sent, as an empty spuId=, and page 3 lands in currentPage.
    EXPECT_EQ(TmallReviewAddress("https://rate.tmall.localhost", "12345678901", "", "7654321", 3,
                                 "1007000000000"),
              "https://rate.tmall.localhost/list_detail_rate.htm?itemId=12345678901&spuId="
              "&sellerId=7654321&order=3&currentPage=3&append=0&content=1&tagId=&posi=&picture="
              "&ua=&isg=&needFold=0&_ksTS=1007000000000_2799&callback=jsonp2800");
    // The keyword is percent-encoded as UTF-8 with the space as %20, while ASCII letters, digits,
    // '-' and '.' pass through; page 2 becomes s=88.
    EXPECT_EQ(DesktopSearchAddress("https://s.taobao.localhost", "女装 A-1.x", 2),
              "https://s.taobao.localhost/search?q=%E5%A5%B3%E8%A3%85%20A-1.x&s=88");
}

TEST(ReviewRules, DiscountPriceOnlyFromTheBlockThatQuotesTheId) {
    const std::string page =
        "{\"p4pTags\":[],\"nid\":\"5601234567890\",\"view_price\":\"1.00\",\"x\":{\"y\":1}},"
        "{\"p4pTags\":[],\"nid\":\"560123456789\",\"view_price\":\"88.50\",\"x\":{\"y\":1}},"
        "{\"p4pTags\":[],\"nid\":\"560123456789\",\"view_price\":\"99.00\",\"x\":{\"y\":1}}";
    // The first block is skipped because its nid only starts with the id. The second quotes the id
    // exactly and gives 88.50, and the third is never reached, so the first quoted match wins.
    EXPECT_EQ(DiscountPriceIn(page, "560123456789"), "88.50");
    // The id unquoted (inside a longer number or an address) does not count.
    EXPECT_EQ(DiscountPriceIn("{\"p4pTags\":[],\"u\":\"/item?id=560123456789\","
                              "\"view_price\":\"5\"}}",
                              "560123456789"),
              "");
    // The item's block without a price gives an empty price; later blocks are not looked at.
    EXPECT_EQ(DiscountPriceIn("{\"p4pTags\":[],\"nid\":\"560123456789\"}}"
                              "{\"p4pTags\":[],\"nid\":\"560123456789\",\"view_price\":\"7\"}}",
                              "560123456789"),
              "");
}

TEST(ReviewRules, PhotoTexts) {
    // PhotoCount reads the number inside the PhotoCountText form. 2.7 is cut to 2, a negative or
    // non-numeric value and a progress text give 0, and an overflowing value is clamped to
    // INT_MAX.
    EXPECT_EQ(PhotoProgressText(2, 3), "正在下载...2/3");
    EXPECT_EQ(PhotoCountText(3), "有3图");
    const struct {
        const char* text;
        int count;
    } cases[] = {{"有3图", 3},   {"有0图", 0},          {"有12图", 12},
                 {"有2.7图", 2}, {"正在下载...1/3", 0}, {"", 0},
                 {"有x图", 0},   {"有-2图", 0},         {"有1e300图", 2147483647}};
    for (const auto& c : cases) {
        EXPECT_EQ(PhotoCount(c.text), c.count) << c.text;
    }
}

TEST(ReviewRules, BrowserStepsRoundBothEnds) {
    BrowseState browse;
    // browse is shared by every call; start resets it to first photos at position 1 before the
    // steps are taken.
    const auto captions = [&](int first, std::vector<int> steps) {
        std::vector<std::string> seen;
        browse.start(first, "folder");
        for (int step : steps) {
            const auto view = browse.step(step);
            seen.push_back(BrowseCaption(view.position, view.count));
        }
        return seen;
    };
    using V = std::vector<std::string>;
    // Steps wrap at both ends: a forward step from 3 of 3 goes back to 1, a backward step from 1
    // goes to 3, and with one photo every step stays at 1/1.
    EXPECT_EQ(captions(3, {1, 1, 1}), (V{"图片浏览 2/3", "图片浏览 3/3", "图片浏览 1/3"}));
    EXPECT_EQ(captions(3, {-1}), V{"图片浏览 3/3"});
    EXPECT_EQ(captions(3, {-1, 1, -1}), (V{"图片浏览 3/3", "图片浏览 1/3", "图片浏览 3/3"}));
    EXPECT_EQ(captions(1, {1, -1, 1}), (V{"图片浏览 1/1", "图片浏览 1/1", "图片浏览 1/1"}));
}

}  // namespace
}  // namespace quillet
