// The two lookups on FakeUi against the fake marketplace's lookup service on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "fake_ui.h"
#include "lookup/controls.h"
#include "lookup/handlers.h"
#include "marketplace.h"
#include "net/web_access.h"
#include "ui/jobs.h"
#include "wall_pages.h"

namespace quillet {
namespace {

using namespace std::chrono_literals;

// The browser box as far as the lookups can tell: a loaded page leaves the cookie its header
// set and the one its script assigns to document.cookie (unless told to skip the script).
class PageReadingUi : public FakeUi {
public:
    using FakeUi::FakeUi;
    bool runScripts = true;

    void BrowserLoad(const std::string& control, const std::string& address) override {
        FakeUi::BrowserLoad(control, address);
        note("load " + address);
        std::string fromHeader;
        const std::string page = WebAccessObject(address, {.returnedCookies = &fromHeader});
        std::string cookie = fromHeader;
        std::smatch m;
        static const std::regex script(R"(document\.cookie = "([^;"]*))");
        if (runScripts && std::regex_search(page, m, script)) {
            cookie += (cookie.empty() ? "" : "; ") + m[1].str();
        }
        setBrowserCookie(cookie);
    }
    std::string BrowserCookie(const std::string& control) override {
        std::string cookie = FakeUi::BrowserCookie(control);
        note("read " + cookie);
        return cookie;
    }
    std::vector<std::string> browserUse() const {
        std::lock_guard lock(mutex_);
        return use_;
    }

private:
    void note(std::string entry) {
        std::lock_guard lock(mutex_);
        use_.push_back(std::move(entry));
    }
    mutable std::mutex mutex_;
    std::vector<std::string> use_;
};

class Lookups : public ::testing::Test {
protected:
    Lookups() {
        market.trustCertificate();
        BindLookupHandlers(events);
    }

    std::vector<fake::LoggedRequest> posts() const {
        return market.requests(fake::kLookupService, "POST");
    }
    std::string report(FakeUi& on, const std::string& account) {
        on.type(kAccountBox, account);
        EXPECT_TRUE(on.click(kReportButton));
        return on.GetControlText(kLabelVerdict);
    }

    test::Marketplace market;
    EventTable events;
    PageReadingUi ui{&events};
};

TEST_F(Lookups, ReportPostsTheAccountWithTheCookieAndHeaderLines) {
    EXPECT_EQ(report(ui, "verdict-safe"), "该账号安全");
    const auto loads = ui.browserLoads();
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0], market->baseUrl(fake::kLookupService) + "/credit2");
    EXPECT_EQ(ui.pauses(), std::vector<int>{3000});

    const auto sent = posts();
    ASSERT_EQ(sent.size(), 1u);
    const auto& post = sent[0];
    EXPECT_EQ(post.path, "/credit2/index/get");
    EXPECT_EQ(post.body, "account=verdict-safe");
    EXPECT_EQ(post.host, market->host(fake::kLookupService) + ":" + std::to_string(market->port()));
    const std::string base = market->baseUrl(fake::kLookupService);
    EXPECT_EQ(post.header("Origin"), base);
    EXPECT_EQ(post.header("Referer"), base + "/credit2");
    EXPECT_EQ(post.header("X-Requested-With"), "XMLHttpRequest");
    EXPECT_EQ(post.header("Content-Type"), "application/x-www-form-urlencoded; charset=UTF-8");
    // The cookie is the one the page left: its header's and its script's.
    const std::string cookie = post.header("Cookie");
    EXPECT_NE(cookie.find("PHPSESSID="), std::string::npos) << cookie;
    EXPECT_NE(cookie.find("lk_verify="), std::string::npos) << cookie;
    const std::vector<std::string> order = {"Connection",       "Accept",         "Origin",
                                            "X-Requested-With", "User-Agent",     "Content-Type",
                                            "Referer",          "Accept-Language"};
    std::vector<std::string> names;
    for (const auto& n : post.headerNames()) {
        if (std::find(order.begin(), order.end(), n) != order.end()) {
            names.push_back(n);
        }
    }
    EXPECT_EQ(names, order);

    EXPECT_EQ(ui.GetControlText(kLabelAccount), "淘宝买家：verdict-safe");
    EXPECT_EQ(ui.GetControlText(kLabelArea), "账号注册地：浙江省杭州市");
    EXPECT_EQ(ui.GetControlText(kLabelSex), "男号女号：女号");
    EXPECT_EQ(ui.GetControlText(kLabelRegTime), "账号注册时间：\r\n2012-03-04 10:21:09");
    EXPECT_EQ(ui.GetControlText(kLabelGoodRate), "购买好评率：99.50%");
}

TEST_F(Lookups, VerdictsAndLabelRulesOfTheServicesAccounts) {
    struct Case {
        const char* account;
        const char* label;
        const char* text;
    };
    const Case cases[] = {
        {"verdict-safe-week-0.9", kLabelVerdict, "该账号安全"},
        {"verdict-low-rate", kLabelVerdict, "该账号不安全"},
        {"verdict-unverified", kLabelVerdict, "该账号不安全"},
        {"verdict-danger", kLabelVerdict, "该账号危险"},
        {"verdict-rate-98", kLabelVerdict, "计算判断："},  // not the danger left over
        {"authed-string", kLabelAuthed, "实名认证.已经实名认证"},
        {"authed-2.0", kLabelAuthed, "实名认证.没有实名认证"},
        {"authed-blank", kLabelAuthed, "实名认证.没有实名认证"},
        {"vip-ordinary", kLabelVip, "账号等级：普通会员"},
        {"vip-empty", kLabelVip, "账号等级：级"},
        {"level-diamond", kLabelBuyerLevel, "买家等级：6是钻号"},
        {"level-negative", kLabelBuyerLevel, "买家等级：-3颗心"},
        {"seller-former", kLabelShop, "店铺信息：曾经开过店铺"},
        {"seller-former", kLabelSellerLevel, "卖家等级：非卖家"},
        {"seller-current", kLabelShop, "店铺信息：开过店铺"},
        {"seller-current", kLabelSellerLevel, "卖家等级：4"},
        {"seller-shop-empty", kLabelSellerLevel, "卖家等级：2"},
        {"markup", kLabelArea, "账号注册地：<b>北京</b>"},
        {"markup", kLabelSex, "男号女号：<i>男号</i>"},
    };
    for (const Case& c : cases) {
        report(ui, c.account);
        EXPECT_EQ(ui.GetControlText(c.label), c.text) << c.account;
    }
}

TEST_F(Lookups, WithoutTheScriptsCookieTheServiceRefusesAndTheLabelsShowTheirFixedTexts) {
    report(ui, "verdict-safe");
    ui.runScripts = false;
    EXPECT_EQ(report(ui, "verdict-safe"), "该账号不安全");
    EXPECT_EQ(ui.GetControlText(kLabelAccount), "淘宝买家：");
    EXPECT_EQ(ui.GetControlText(kLabelBuyerLevel), "买家等级：颗心");
    EXPECT_EQ(ui.GetControlText(kLabelShop), "店铺信息：非店铺号");
    ASSERT_EQ(posts().size(), 2u);
    EXPECT_EQ(posts()[1].header("Cookie").find("lk_verify"), std::string::npos);
}

TEST_F(Lookups, APageThatSetsNoCookieLeavesTheCookieHeaderOut) {
    FakeUi plain(&events);  // its browser box hands out no cookie
    report(plain, "a b");
    ASSERT_EQ(posts().size(), 1u);
    EXPECT_EQ(posts()[0].body, "account=a%20b");
    for (const auto& name : posts()[0].headerNames()) {
        EXPECT_NE(name, "Cookie");
    }
}

// The service's post answered by a login or verification page (status 200): the labels read as
// for an empty answer and the lookup says why, once, in the default caption. A JSON answer that
// names a login is an answer and says nothing.
TEST_F(Lookups, AWallInPlaceOfTheJsonIsSaidOnceAfterTheLabels) {
    std::vector<test::WallPage> answers = test::wallPages();
    answers.push_back({"JSON that names a login",
                       R"({"status":0,"msg":"<a href=\"//login.taobao.com/\">请登录</a>"})",
                       "application/json", LoginWall::None});
    struct Lookup {
        const char* name;
        const char* button;
        const char* box;
        const char* input;
        const char* label;
        std::string normalText;
        const char* emptyText;
    };
    const Lookup lookups[] = {
        {"report", kReportButton, kAccountBox, "verdict-safe", kLabelAccount,
         "淘宝买家：verdict-safe", "淘宝买家："},
        {"listing times", kShelfButton, kItemIdBox, "1000000000010", kLabelTitle,
         "商品标题：" + market->item("1000000000010").title, "商品标题："},
    };
    for (const Lookup& l : lookups) {
        for (const test::WallPage& answer : answers) {
            SCOPED_TRACE(std::string(l.name) + " / " + answer.name);
            market->setHandler(fake::kLookupService, nullptr);
            ui.type(l.box, l.input);
            const auto before = ui.messages().size();
            ASSERT_TRUE(ui.click(l.button));
            EXPECT_EQ(ui.GetControlText(l.label), l.normalText);
            EXPECT_EQ(ui.messages().size(), before);

            market->setHandler(
                fake::kLookupService,
                [answer](const fake::LoggedRequest& r) -> std::optional<fake::Answer> {
                    if (r.method != "POST") {
                        return std::nullopt;  // the page the cookie comes from
                    }
                    return fake::Answer{200, answer.contentType, answer.body, {}};
                });
            ASSERT_TRUE(ui.click(l.button));
            EXPECT_EQ(ui.GetControlText(l.label), l.emptyText);
            if (l.button == kShelfButton) {
                EXPECT_EQ(ui.GetPictureBytes(kShelfPicture), "");
            } else {
                EXPECT_EQ(ui.GetControlText(kLabelVerdict), "该账号不安全");
            }
            const auto messages = ui.messages();
            if (answer.wall == LoginWall::None) {
                EXPECT_EQ(messages.size(), before);
                continue;
            }
            ASSERT_EQ(messages.size(), before + 1);
            EXPECT_EQ(messages.back().text, answer.message());
            EXPECT_EQ(messages.back().caption, "信息：");
            EXPECT_EQ(messages.back().buttons, 0);
        }
    }
    market->setHandler(fake::kLookupService, nullptr);
}

class TimeZoneLookups : public Lookups {
protected:
    void SetUp() override {
        Lookups::SetUp();
        if (const char* tz = std::getenv("TZ")) {
            savedTz = tz;
        }
        setenv("TZ", "CST-8", 1);
        tzset();
    }
    void TearDown() override {
        if (savedTz) {
            setenv("TZ", savedTz->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
        Lookups::TearDown();
    }
    std::optional<std::string> savedTz;
};

TEST_F(TimeZoneLookups, ListingTimesOfEveryStampKind) {
    fake::Item listed = market->item("1000000000010");
    listed.listedAt = 1499505300;  // 2017-07-08 09:15:00 UTC, a quarter past five in UTC+8
    listed.title = "<b>连衣裙</b>";
    market->setItem(listed);
    fake::Item fullAddress = market->item("1000000000077");
    fullAddress.listedAt = listed.listedAt;
    market->setItem(fullAddress);
    struct Case {
        const char* goodid;
        bool uses24;
        const char* listedText;
        const char* delistedText;
        bool picture;
    };
    const Case cases[] = {
        {"1000000000010", true, "2017-7-08 17:15:00", "2017-7-15 17:15:00", true},
        {"1000000000010", false, "2017-7-08 05:15:00", "2017-7-15 05:15:00", true},
        {"1000000000011", false, "1970-6-23 21:17:33", "1970-6-23 22:58:21", true},
        {"1000000000012", true, "1974-10-2 20:55:30", "1974-10-3 13:43:30", true},
        {"1000000000013", false, "2017-7-8 17:15:00", "2017-7-15 17:15:00", true},
        {"1000000000099", true, "1970-1-01 08:00:00", "", true},
        {"1000000000000", true, "1970-1-1 08:00:00", "1970-1-1 08:00:00", false},  // no data
        // A picture address with its own scheme still gets "https:" in front, and fails.
        {"1000000000077", true, "2017-7-08 17:15:00", "2017-7-15 17:15:00", false},
    };
    for (const Case& c : cases) {
        ui.setLocaleUses24Hour(c.uses24);
        ui.type(kItemIdBox, c.goodid);
        ASSERT_TRUE(ui.click(kShelfButton));
        EXPECT_EQ(ui.GetControlText(kLabelListed), std::string("上架时间：") + c.listedText)
            << c.goodid;
        EXPECT_EQ(ui.GetControlText(kLabelDelisted), std::string("下架时间：") + c.delistedText)
            << c.goodid;
        const Bytes picture = ui.GetPictureBytes(kShelfPicture);
        EXPECT_EQ(!picture.empty(), c.picture) << c.goodid;
        if (c.picture) {
            EXPECT_EQ(picture.substr(0, 2), "\xFF\xD8") << c.goodid;  // a JPEG file
        }
    }
    ui.type(kItemIdBox, "1000000000000");  // an empty list
    ui.click(kShelfButton);
    EXPECT_EQ(ui.GetControlText(kLabelTitle), "商品标题：");
    EXPECT_EQ(ui.GetControlText(kLabelCreated), "创建时间：");
    ui.type(kItemIdBox, "1000000000010");
    ui.click(kShelfButton);
    EXPECT_EQ(ui.GetControlText(kLabelTitle), "商品标题：<b>连衣裙</b>");
    EXPECT_EQ(ui.GetControlText(kLabelCreated), "创建时间：" + listed.created);

    const auto sent = posts();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().path, "/shelf/index/get");
    EXPECT_EQ(sent.back().body, "pattern=1&wwid=&goodid=1000000000010&page=1");
    EXPECT_EQ(sent.back().header("Referer"), market->baseUrl(fake::kLookupService) + "/credit2");
    EXPECT_EQ(ui.browserLoads().back(),
              market->baseUrl(fake::kLookupService) + "/shelf/index/init");
    // The picture came over TLS, as a plain GET without the lookup's cookie.
    const auto pictures = market->requests(fake::kPictures);
    ASSERT_FALSE(pictures.empty());
    EXPECT_TRUE(pictures.back().tls);
    EXPECT_EQ(pictures.back().header("Cookie"), "");
    EXPECT_EQ(pictures.back().header("X-Requested-With"), "");
}

TEST_F(TimeZoneLookups, TheItemIdIsPostedAsTypedAndThePictureNeedsATrustedCertificate) {
    ui.type(kItemIdBox, "1000000000013&x=中");
    ui.click(kShelfButton);
    EXPECT_EQ(posts().back().body, "pattern=1&wwid=&goodid=1000000000013&x=中&page=1");

    unsetenv("QUILLET_CA_FILE");
    ui.type(kItemIdBox, "1000000000013");
    ui.click(kShelfButton);
    EXPECT_EQ(ui.GetPictureBytes(kShelfPicture), "");
    EXPECT_EQ(ui.GetControlText(kLabelListed), "上架时间：2017-7-8 17:15:00");
}

// Jobs, as the window runs handlers: the lookups really wait their three seconds.
class LookupJobs : public Lookups {
protected:
    void TearDown() override {
        jobs.stopAll();
        Lookups::TearDown();
    }
    void start(const char* button) {
        const Routine* handler = events.find(button, Event::Clicked);
        ASSERT_NE(handler, nullptr);
        jobs.start(JobState::Kind::Handler, [this, handler](JobState&) { (*handler)(ui); });
    }
    bool waitFor(const std::function<bool()>& done) {
        for (int i = 0; i < 2000 && !done(); ++i) {
            std::this_thread::sleep_for(5ms);
        }
        return done();
    }
    JobRunner jobs;
};

TEST_F(LookupJobs, ALookupWaitsForTheOtherToReadItsCookie) {
    ui.type(kAccountBox, "verdict-danger");
    ui.type(kItemIdBox, "1000000000013");
    start(kReportButton);
    ASSERT_TRUE(waitFor([&] { return ui.browserUse().size() == 1; }));
    start(kShelfButton);
    jobs.waitIdle();
    const auto use = ui.browserUse();
    ASSERT_EQ(use.size(), 4u);
    EXPECT_EQ(use[0].rfind("load ", 0), 0u);
    EXPECT_NE(use[0].find("/credit2"), std::string::npos);
    EXPECT_EQ(use[1].rfind("read ", 0), 0u);
    EXPECT_NE(use[2].find("/shelf/index/init"), std::string::npos);
    EXPECT_EQ(use[3].rfind("read ", 0), 0u);
    // Each read its own page's cookie, so the service answered both.
    EXPECT_EQ(ui.GetControlText(kLabelVerdict), "该账号危险");
    EXPECT_EQ(ui.GetControlText(kLabelListed).rfind("上架时间：2017-7-8", 0), 0u);
}

TEST_F(LookupJobs, AStopDuringTheWaitUnwindsBothLookupsBeforeAnyPost) {
    start(kReportButton);
    ASSERT_TRUE(waitFor([&] { return ui.browserUse().size() == 1; }));
    start(kShelfButton);  // waits for the browser box
    std::this_thread::sleep_for(100ms);
    const auto before = std::chrono::steady_clock::now();
    jobs.requestStopAll();
    jobs.waitIdle();
    // Well inside the three-second wait: the stop cut it short.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1500ms);
    EXPECT_TRUE(posts().empty());
    // The jobs are stopped one after the other, so the waiting lookup may take the box from the
    // unwinding one and load its page before its own stop arrives; no cookie is ever read.
    for (const std::string& use : ui.browserUse()) {
        EXPECT_EQ(use.rfind("load ", 0), 0u) << use;
    }
    EXPECT_EQ(ui.GetControlText(kLabelVerdict), "计算判断：");
}

}  // namespace
}  // namespace quillet
