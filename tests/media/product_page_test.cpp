// The rules that read item and description pages and name the saved files, on small pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/product_page.h"

namespace quillet {
namespace {

using Strings = std::vector<std::string>;

TEST(MarketplaceDecision, TaobaoHostAnywhereCaseSensitive) {
    const std::string host = "item.taobao.com";
    struct Case {
        const char* address;
        bool taobao;
    };
    const Case cases[] = {
        {"https://item.taobao.com/item.htm?id=1", true},
        // Anywhere means anywhere: a Tmall address naming the host in a parameter counts.
        {"https://detail.tmall.com/item.htm?id=1&from=item.taobao.com", true},
        {"https://ITEM.TAOBAO.COM/item.htm?id=1", false},
        {"https://Item.taobao.com/item.htm?id=1", false},
        {"https://detail.tmall.com/item.htm?id=1", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsTaobaoAddress(c.address, host), c.taobao) << c.address;
    }
    EXPECT_FALSE(IsTaobaoAddress("https://detail.tmall.com/", ""));
}

TEST(TaobaoItemPage, TitleAndMainPictures) {
    const std::string page =
        "<h3 class=\"tb-main-title\" data-title=\"连衣裙 \"夏\" 新款\">\n"
        "var g = { auctionImages    : [\"//img.x/a1.jpg\",\"//img.x/a2.png\"] };\n"
        "<a href=\"#\"><img src=\"//img.x/t_60x60q90.jpg\"></a>";
    const ItemPage item = ReadItemPage(page, true);
    EXPECT_EQ(item.title, "连衣裙 ");  // ends at the quote inside the title
    EXPECT_EQ(item.mainPictures, (Strings{"https://img.x/a1.jpg", "https://img.x/a2.png"}));

    // Without the picture list, or with a different run of blanks before the colon, no
    // picture is found.
    EXPECT_TRUE(ReadItemPage("data-title=\"t\"", true).mainPictures.empty());
    EXPECT_TRUE(ReadItemPage("auctionImages : [\"//a.jpg\"]", true).mainPictures.empty());
    EXPECT_EQ(ReadItemPage("auctionImages    : []", true).mainPictures, Strings{});
}

TEST(TmallItemPage, TitleAndThumbnailsWithoutTheirSuffix) {
    const std::string page =
        "<img id=\"J_ImgBooth\" alt=\"天猫 标题\" src=\"//img.x/b.jpg_430x430q90.jpg\" "
        "data-hasZoom=\"700\" />\n"
        "<li><a href=\"#\"><img src=\"//img.x/m1.jpg_60x60q90.jpg\" /></a></li>\n"
        "<li><a href=\"#\"><img src=\"//img.x/m2.png_60x60q90.jpg_60x60q90.jpg\" /></a></li>\n"
        "<li><a href=\"#\"><img src=\"//img.x/m3.jpg_60X60Q90.JPG\" /></a></li>\n"
        "<li><a href=\"#\"><img src=\"//img.x/m4.gif\" /></a></li>\n"
        "<li><a href=\"/other\"><img src=\"//img.x/not-main.jpg\" /></a></li>\n";
    const ItemPage item = ReadItemPage(page, false);
    EXPECT_EQ(item.title, "天猫 标题");
    EXPECT_EQ(item.mainPictures, (Strings{"https://img.x/m1.jpg", "https://img.x/m2.png",
                                          "https://img.x/m3.jpg", "https://img.x/m4.gif"}));
    EXPECT_EQ(ReadItemPage("<p>no booth</p>", false).title, "");
}

TEST(DescriptionPage, AddressAndDetailPictures) {
    const std::string taobaoPage =
        "    descUrl          : location.protocol==='http:' ? '//desc.x/i7/1/desc.htm?t=2' : "
        "'//desc.x/i7/1/desc.htm?t=2&https=1',\n";
    EXPECT_EQ(DescriptionAddress(taobaoPage, true), "http://desc.x/i7/1/desc.htm?t=2");
    const std::string tmallPage =
        R"({"api":{"descUrl":"//desc.x/a","httpsDescUrl":"//desc.x/a&https=1"}})";
    EXPECT_EQ(DescriptionAddress(tmallPage, false), "https://desc.x/a&https=1");
    EXPECT_EQ(DescriptionAddress("no markers", true), "");
    EXPECT_EQ(DescriptionAddress("no markers", false), "");

    const std::string description =
        "var desc='<p><img align=\"absmiddle\" src=\"https://img.x/d1.jpg\">"
        "<img src=\"//img.x/d2.png\"><img align=\"absmiddle\" src=\"http://img.x/d3.gif\"></p>';";
    // Taobao takes every src, Tmall only the centred pictures; both keep addresses as found.
    EXPECT_EQ(DetailPictures(description, true),
              (Strings{"https://img.x/d1.jpg", "//img.x/d2.png", "http://img.x/d3.gif"}));
    EXPECT_EQ(DetailPictures(description, false),
              (Strings{"https://img.x/d1.jpg", "http://img.x/d3.gif"}));
}

TEST(ProgressTexts, NumbersWrittenPlainly) {
    EXPECT_EQ(FetchProgressText(12), "正则下载第12张图...");
    EXPECT_EQ(MainCounterText(3, 25), "主  图：3/25");
    EXPECT_EQ(DetailCounterText(1000, 1000), "详细图：1000/1000");
}

TEST(PictureFileName, NumberAndSafeExtension) {
    struct Case {
        int number;
        const char* address;
        const char* name;
    };
    const Case cases[] = {
        {7, "https://img.x/i1/O1CN01m7.jpg", "007.jpg"},
        {1000, "https://img.x/d.jpg", "1000.jpg"},
        {12, "https://img.x/p.png", "012.png"},
        // A query or fragment after the extension is no part of it, dots and slashes in it
        // included.
        {1, "https://img.x/p.jpg?x=../../a", "001.jpg"},
        {2, "https://img.x/p.GIF#top.png", "002.GIF"},
        {3, "https://img.x/p.jpg?x=1", "003.jpg"},
        // Only leading letters and digits survive.
        {4, "https://img.x/p.jp g", "004.jp"},
        {5, "https://img.x/p.%2e%2e", "005."},
        // The dot of a host or a folder is no extension.
        {6, "https://img.x/picture", "006."},
        {8, "https://img.x/a.b/picture", "008."},
        {9, "", "009."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PictureFileName(c.number, c.address), c.name) << c.address;
    }
}

TEST(ItemFolderName, SafeNameOrFixedFallback) {
    struct Case {
        std::string title;
        std::string folder;
    };
    const Case cases[] = {
        {"连衣裙 2017夏季", "连衣裙 2017夏季"},
        {"a/b", "a_b"},
        {"../../出逃", ".._.._出逃"},
        {"..\\x", ".._x"},
        {std::string("t\x01\0z", 4), "t__z"},
        {"", kUntitledItemFolder},
        {"..", kUntitledItemFolder},
        {"/", kUntitledItemFolder},
        {" . / \\ .", kUntitledItemFolder},
        {"\xE3\x80\x80", kUntitledItemFolder},  // a full-width space alone
        {"\t\n", kUntitledItemFolder},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ItemFolderName(c.title), c.folder) << c.title;
    }
    const std::string longTitle(100, 'x');
    std::string wide;
    for (int i = 0; i < 100; ++i) {
        wide += "宝";  // three bytes each
    }
    // At most 255 bytes, never cut inside a character.
    const std::string cut = ItemFolderName(longTitle + wide);
    EXPECT_GT(cut.size(), 250u);
    EXPECT_LE(cut.size(), 255u);
    EXPECT_EQ((cut.size() - longTitle.size()) % 3, 0u);
}

}  // namespace
}  // namespace quillet
