// Item addresses as users paste them, read as the item number and its marketplace: the address
// fetched and the id, for every form a seller copies, against local bases (as the tests and the
// demo configure them) and the live ones.
#include <gtest/gtest.h>

#include <string>

#include "net/item_link.h"

namespace quillet {
namespace {

const std::string kLocalTaobao = "http://item.taobao.localhost:8123";
const std::string kLocalTmall = "http://detail.tmall.localhost:8123";
const std::string kLiveTaobao = "https://item.taobao.com";
const std::string kLiveTmall = "https://detail.tmall.com";

struct Row {
    std::string text;
    std::string address;  // empty: the text as typed
    std::string id;
};

void check(const Row rows[], std::size_t count, const std::string& taobao,
           const std::string& tmall) {
    for (std::size_t i = 0; i < count; ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.text);
        const ItemLink link = ResolveItemLink(row.text, taobao, tmall);
        EXPECT_EQ(link.address, row.address.empty() ? row.text : row.address);
        EXPECT_EQ(link.itemId, row.id);
    }
}

std::string page(const std::string& base, const std::string& id) {
    return base + "/item.htm?id=" + id;
}

TEST(ItemLink, PastedFormsBecomeTheConfiguredItemPage) {
    const std::string& tb = kLocalTaobao;
    const std::string& tm = kLocalTmall;
    const Row rows[] = {
        // Desktop links, with the parameters a browser's address bar carries.
        {"https://item.taobao.com/item.htm?spm=a230r.1.14.1&id=520000000101&ns=1#detail",
         page(tb, "520000000101"), "520000000101"},
        {"https://detail.tmall.com/item.htm?id=520000000102&skuId=4", page(tm, "520000000102"),
         "520000000102"},
        // Mobile links.
        {"https://h5.m.taobao.com/awp/core/detail.htm?id=520000000103", page(tb, "520000000103"),
         "520000000103"},
        {"https://a.m.taobao.com/i520000000104.htm?sid=ab12", page(tb, "520000000104"),
         "520000000104"},
        {"https://detail.m.tmall.com/item.htm?id=520000000105", page(tm, "520000000105"),
         "520000000105"},
        {"https://detail.tmall.hk/hk/item.htm?id=520000000106", page(tm, "520000000106"),
         "520000000106"},
        // Only tmall.com itself and its subdomains are Tmall; so is the configured Tmall host
        // under any scheme or port.
        {"https://shop.nottmall.com/item.htm?id=520000000107", page(tb, "520000000107"),
         "520000000107"},
        {"https://DETAIL.tmall.localhost/item.htm?id=520000000108", page(tm, "520000000108"),
         "520000000108"},
        // The app's share texts: words and emoji around the link, and right after it.
        {"【淘宝】限时特惠 https://item.taobao.com/item.htm?id=520000000109&sku_properties=1 "
         "点击链接直接打开😀",
         page(tb, "520000000109"), "520000000109"},
        {"【天猫】好物推荐「连衣裙」https://detail.m.tmall.com/"
         "item.htm?id=520000000110」打开👉手机淘宝",
         page(tm, "520000000110"), "520000000110"},
        {"看看这个 (https://item.taobao.com/item.htm?id=520000000111).", page(tb, "520000000111"),
         "520000000111"},
        // Two links: the first that names an item counts, a short link naming none is passed by.
        {"https://m.tb.cn/h.5Xyz?tk=Ab1 https://detail.tmall.com/item.htm?id=520000000112 "
         "https://item.taobao.com/item.htm?id=520000000113",
         page(tm, "520000000112"), "520000000112"},
        // The id parameter by its exact name: not shop_id, not ID.
        {"https://item.taobao.com/item.htm?spm=a1&shop_id=100000000001&id=520000000114",
         page(tb, "520000000114"), "520000000114"},
        {"https://shop.taobao.com/view.htm?shop_id=100000000001", "", ""},
        {"https://item.taobao.com/item.htm?ID=520000000115", "", ""},
        // Item numbers are 11 to 13 digits, in a link or bare.
        {"https://item.taobao.com/item.htm?id=12345678901", page(tb, "12345678901"), "12345678901"},
        {"https://a.m.taobao.com/i1234567890123.htm", page(tb, "1234567890123"), "1234567890123"},
        {"https://item.taobao.com/item.htm?id=1234567890", "", ""},
        {"https://a.m.taobao.com/i12345678901234.htm", "", ""},
        {"12345678901", page(tb, "12345678901"), "12345678901"},
        {" 1234567890123\r\n", page(tb, "1234567890123"), "1234567890123"},
        {"\u3000520000000116\u3000", page(tb, "520000000116"), "520000000116"},
        {"1234567890", "", ""},
        {"12345678901234", "", ""},
        {"宝贝 520000000117", "", ""},
        // No item number at all: as typed.
        {"连衣裙", "", ""},
        {"", "", ""},
        {"https://m.tb.cn/h.5Xyz?tk=Ab1", "", ""},
        {tb + "/no-such-page", "", ""},
        // The configured item page itself goes byte for byte, its extra parameters and the
        // letter case of its host included; another port or path is not that page.
        {tb + "/item.htm?spm=a1.2&id=520000000118&ns=1", "", "520000000118"},
        {tm + "/item.htm?id=520000000119&from=item.taobao.localhost", "", "520000000119"},
        {"HTTP://ITEM.TAOBAO.localhost:8123/item.htm?id=520000000120", "", "520000000120"},
        {" " + tb + "/item.htm?id=520000000124\n", "", "520000000124"},
        {tb + "/item.htm?id=1", "", ""},
        {tb + "/item.htm?spm=a1&shop_id=100000000001&id=520000000121", "", "520000000121"},
        {"http://item.taobao.localhost:8124/item.htm?id=520000000122", page(tb, "520000000122"),
         "520000000122"},
        {tb + "/detail.htm?id=520000000123", page(tb, "520000000123"), "520000000123"},
    };
    check(rows, std::size(rows), tb, tm);
}

TEST(ItemLink, LiveBasesKeepTheirDesktopLinks) {
    const std::string& tb = kLiveTaobao;
    const std::string& tm = kLiveTmall;
    const Row rows[] = {
        {"https://item.taobao.com/item.htm?spm=a230r.1.14.1&id=520000000101&ns=1", "",
         "520000000101"},
        {"https://detail.tmall.com/item.htm?id=520000000102&skuId=4", "", "520000000102"},
        {"http://item.taobao.com/item.htm?id=520000000103", page(tb, "520000000103"),
         "520000000103"},
        {"https://detail.m.tmall.com/item.htm?id=520000000104", page(tm, "520000000104"),
         "520000000104"},
        {"【淘宝】https://a.m.taobao.com/i520000000105.htm 复制打开", page(tb, "520000000105"),
         "520000000105"},
        {"520000000106", page(tb, "520000000106"), "520000000106"},
    };
    check(rows, std::size(rows), tb, tm);
}

TEST(ItemLink, WithoutAConfiguredHostTheTextGoesAsTyped) {
    const std::string mobile = "https://detail.m.tmall.com/item.htm?id=520000000101";
    const ItemLink link = ResolveItemLink(mobile, kLocalTaobao, "");
    EXPECT_EQ(link.address, mobile);
    EXPECT_EQ(link.itemId, "520000000101");
    // A trailing slash on a configured base does not double in the page address.
    EXPECT_EQ(ResolveItemLink("520000000102", kLocalTaobao + "/", kLocalTmall).address,
              page(kLocalTaobao, "520000000102"));
}

}  // namespace
}  // namespace quillet
