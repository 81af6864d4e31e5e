// The lookup rules on their own: the verdict, the report's label texts, the header lines and
// form bodies, and the listing-time labels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lookup/controls.h"
#include "lookup/report.h"
#include "lookup/service.h"
#include "lookup/shelf.h"
#include "text/json_document.h"

namespace quillet {
namespace {

TEST(ReportVerdict, EveryCase) {
    struct Case {
        const char* authed;
        const char* weekAvg;
        const char* goodRate;
        std::string_view verdict;
    };
    const Case cases[] = {
        {"2", "0.69", "99", kVerdictSafe},
        {"2", "0.69", "97", kVerdictUnsafe},
        {"2", "0.9", "100", kVerdictSafe},  // the fraction is dropped: 0.9 counts as 0
        {"2", "0", "99.99", kVerdictSafe},
        {"2", "-3", "99", kVerdictSafe},
        {"0", "0", "100", kVerdictUnsafe},  // not verified, everything else perfect
        {"", "", "", kVerdictUnsafe},       // an empty answer
        {"2.0", "0", "100", kVerdictUnsafe},
        {" 2", "0", "100", kVerdictUnsafe},
        {"2", "1.2", "100", kVerdictDangerous},  // verified, active above 0.7 a week
        {"2", "1", "50", kVerdictDangerous},
        {"2", "0.5", "98", kVerdictNone},  // exactly 98: no judgement, not the last one
        {"2", "0.5", "98.99", kVerdictNone},
        {"2", "", "", kVerdictUnsafe},
        {"2", "0", "\xEF\xBC\x99\xEF\xBC\x99", kVerdictSafe},  // full-width 99
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReportVerdict(c.authed, c.weekAvg, c.goodRate), c.verdict)
            << "authed '" << c.authed << "' week " << c.weekAvg << " rate " << c.goodRate;
    }
}

std::vector<std::string> texts(const std::vector<LabelText>& labels) {
    std::vector<std::string> out;
    for (const auto& l : labels) {
        out.push_back(l.text);
    }
    return out;
}

JsonDocument parsed(const std::string& json) {
    JsonDocument d;
    EXPECT_TRUE(d.parse(json)) << json;
    return d;
}

TEST(ReportLabels, AFullAnswerInLabelOrder) {
    const JsonDocument answer = parsed(
        R"({"account":"tb_小明","vip":3,"authed":2,"area":"\\u6d59\\u6c5f","reg_time":"2012-03-04",)"
        R"("last_logintime":"2017-07-01","seller_total_point":12,"shop":1,"buyer_total_point":256,)"
        R"("week_avg":0.35,"buyer_level":6,"seller_level":"4","sex":"\\u5973\\u53f7",)"
        R"("active_point":120,"active_level":3,"buyer_good_rate":"99.50"})");
    const auto labels = ReportLabelTexts(answer);
    const std::vector<const char*> names = {kLabelAccount,  kLabelVip,          kLabelAuthed,
                                            kLabelArea,     kLabelRegTime,      kLabelLastLogin,
                                            kLabelShop,     kLabelSellerOrders, kLabelBuyerCredit,
                                            kLabelWeekAvg,  kLabelBuyerLevel,   kLabelSellerLevel,
                                            kLabelSex,      kLabelActivePoint,  kLabelActiveLevel,
                                            kLabelGoodRate, kLabelVerdict};
    ASSERT_EQ(labels.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_STREQ(labels[i].label, names[i]) << i;
    }
    // area and sex are unescaped once more on their own.
    EXPECT_EQ(texts(labels),
              (std::vector<std::string>{
                  "淘宝买家：tb_小明", "账号等级：3级", "实名认证.已经实名认证", "账号注册地：浙江",
                  "账号注册时间：\r\n2012-03-04", "最后登录时间：\r\n2017-07-01",
                  "店铺信息：开过店铺", "卖出单数：12单", "买家信用：256单", "每周平均：0.35点",
                  "买家等级：6是钻号", "卖家等级：4", "男号女号：女号", "活跃度：120点",
                  "活跃等级：3", "购买好评率：99.50%", "该账号安全"}));
}

TEST(ReportLabels, AnAnswerThatIsNoJsonShowsTheFixedTexts) {
    JsonDocument answer;
    EXPECT_FALSE(answer.parse("<html>502</html>"));
    EXPECT_EQ(texts(ReportLabelTexts(answer)),
              (std::vector<std::string>{
                  "淘宝买家：", "账号等级：级", "实名认证.没有实名认证", "账号注册地：",
                  "账号注册时间：\r\n", "最后登录时间：\r\n", "店铺信息：非店铺号", "卖出单数：单",
                  "买家信用：单", "每周平均：点", "买家等级：颗心", "卖家等级：", "男号女号：",
                  "活跃度：点", "活跃等级：", "购买好评率：%", "该账号不安全"}));
}

TEST(ReportLabels, RulesOfSingleLabels) {
    struct Case {
        std::string members;  // inside the answer object
        const char* label;
        std::string text;
    };
    const Case cases[] = {
        {R"("vip":-1)", kLabelVip, "账号等级：普通会员"},
        {R"("vip":"-1")", kLabelVip, "账号等级：普通会员"},
        {R"("vip":0)", kLabelVip, "账号等级：0级"},
        {R"("authed":"2")", kLabelAuthed, "实名认证.已经实名认证"},
        {R"("authed":"2.0")", kLabelAuthed, "实名认证.没有实名认证"},
        {R"("authed":" 2")", kLabelAuthed, "实名认证.没有实名认证"},
        {R"("authed":2.0)", kLabelAuthed, "实名认证.已经实名认证"},  // a number reads as 2
        {R"("buyer_level":5)", kLabelBuyerLevel, "买家等级：5颗心"},
        {R"("buyer_level":-3)", kLabelBuyerLevel, "买家等级：-3颗心"},
        {R"("buyer_level":"6.5")", kLabelBuyerLevel, "买家等级：6.5是钻号"},
        {R"("seller_total_point":0,"shop":1)", kLabelShop, "店铺信息：非店铺号"},
        {R"("seller_total_point":12,"shop":0)", kLabelShop, "店铺信息：曾经开过店铺"},
        {R"("seller_total_point":12,"shop":1)", kLabelShop, "店铺信息：开过店铺"},
        {R"("seller_total_point":12,"shop":"")", kLabelShop, "店铺信息：曾经开过店铺"},
        {R"("shop":"","seller_level":"2")", kLabelSellerLevel, "卖家等级：2"},
        {R"("shop":0,"seller_level":"2")", kLabelSellerLevel, "卖家等级：非卖家"},
        {R"("shop":"0.0","seller_level":"2")", kLabelSellerLevel, "卖家等级：2"},
        {R"("area":"<b>北京</b>")", kLabelArea, "账号注册地：<b>北京</b>"},
        {R"("week_avg":1e-7)", kLabelWeekAvg, "每周平均：1e-007点"},
    };
    for (const Case& c : cases) {
        const auto labels = ReportLabelTexts(parsed("{" + c.members + "}"));
        bool found = false;
        for (const auto& l : labels) {
            if (std::string(l.label) == c.label) {
                EXPECT_EQ(l.text, c.text) << c.members;
                found = true;
            }
        }
        EXPECT_TRUE(found) << c.label;
    }
}

TEST(LookupService, HeaderLinesFromTheConfiguredEntry) {
    EXPECT_EQ(ServiceHeaderLines("http://lookup.localhost:8123"),
              "Host: lookup.localhost:8123\r\n"
              "Connection: keep-alive\r\n"
              "Accept: application/json, text/javascript, */*; q=0.01\r\n"
              "Origin: http://lookup.localhost:8123\r\n"
              "X-Requested-With: XMLHttpRequest\r\n"
              "User-Agent: Mozilla/5.0 (Windows NT 6.1; Win64; x64) AppleWebKit/537.36 (KHTML, "
              "like Gecko) Chrome/67.0.3396.99 Safari/537.36\r\n"
              "Content-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n"
              "Referer: http://lookup.localhost:8123/credit2\r\n"
              "Accept-Language: zh-CN,zh;q=0.9\r\n");
    const std::string https = ServiceHeaderLines("https://Lookup.Example");
    EXPECT_NE(https.find("Host: lookup.example\r\n"), std::string::npos);
    EXPECT_NE(https.find("Origin: https://Lookup.Example\r\n"), std::string::npos);
    EXPECT_NE(https.find("Referer: https://Lookup.Example/credit2\r\n"), std::string::npos);
}

TEST(LookupService, FormBodies) {
    EXPECT_EQ(CreditPostBody("tb-1.a_b 小"), "account=tb-1.a%5Fb%20%E5%B0%8F");
    EXPECT_EQ(CreditPostBody(""), "account=");
    // The item ID is sent as typed.
    EXPECT_EQ(ShelfPostBody("55 1&x=2"), "pattern=1&wwid=&goodid=55 1&x=2&page=1");
    EXPECT_EQ(ShelfPostBody(""), "pattern=1&wwid=&goodid=&page=1");
    EXPECT_EQ(ShelfPictureAddress("//img.localhost/a.jpg"), "https://img.localhost/a.jpg");
    EXPECT_EQ(ShelfPictureAddress("https://img.localhost/a.jpg"),
              "https:https://img.localhost/a.jpg");
    EXPECT_EQ(ShelfPictureAddress(""), "https:");
}

}  // namespace
}  // namespace quillet
