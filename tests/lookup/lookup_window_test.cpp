// The lookups through the real window (offscreen) with the real web engine in the hidden
// browser box, against the fake marketplace's lookup service. The service answers only a post
// that carries the cookie its page's script set, so an answer shows the script ran and its
// cookie was read. The process runs with a 12-hour locale clock and in UTC+8 (see
// CMakeLists.txt), which the listing times must follow. It does not run under ThreadSanitizer:
// the web engine's uninstrumented threads report races inside the engine library itself.
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <chrono>
#include <optional>
#include <string>

#include "lookup/controls.h"
#include "marketplace.h"
#include "program_window.h"
#include "qt_pump.h"
#include "ui/qt/picture_box.h"

namespace quillet {
namespace {

bool webEngineMapped() {
    QFile maps("/proc/self/maps");
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngine");
}

class LookupWindow : public ::testing::Test {
protected:
    LookupWindow() { market.trustCertificate(); }

    template <class W>
    W* find(const char* name) {
        return program.find<W>(name);
    }
    std::string text(const char* label) { return find<QLabel>(label)->text().toStdString(); }
    std::vector<fake::LoggedRequest> posts() const {
        return market.requests(fake::kLookupService, "POST");
    }

    test::Marketplace market;
    test::ProgramWindow program;
    QMainWindow* window = program.window();
};

TEST_F(LookupWindow, ThePostCarriesTheCookieThePagesScriptSet) {
    // Starting the program does not load the web engine; the first lookup does.
    EXPECT_FALSE(webEngineMapped());
    program.type(kAccountBox, "verdict-safe");
    program.click(kReportButton);
    ASSERT_TRUE(pumpUntil([&] { return text(kLabelVerdict) == "该账号安全"; }));
    EXPECT_TRUE(webEngineMapped());
    ASSERT_EQ(posts().size(), 1u);
    const std::string cookie = posts()[0].header("Cookie");
    EXPECT_NE(cookie.find("lk_verify="), std::string::npos) << cookie;
    EXPECT_NE(cookie.find("PHPSESSID="), std::string::npos) << cookie;
    EXPECT_EQ(text(kLabelAccount), "淘宝买家：verdict-safe");

    // Network text shows as typed characters.
    program.type(kAccountBox, "markup");
    program.click(kReportButton);
    ASSERT_TRUE(pumpUntil([&] { return text(kLabelSex) == "男号女号：<i>男号</i>"; }));
    EXPECT_EQ(find<QLabel>(kLabelArea)->textFormat(), Qt::PlainText);
    EXPECT_EQ(text(kLabelArea), "账号注册地：<b>北京</b>");

    // The shelf page's own cookie, the locale's 12-hour clock and the picture over TLS.
    fake::Item item = market->item("1000000000010");
    item.listedAt = 1499505300;
    market->setItem(item);
    program.type(kItemIdBox, "1000000000010");
    program.click(kShelfButton);
    ASSERT_TRUE(pumpUntil([&] { return text(kLabelDelisted) != "下架时间："; }));
    EXPECT_EQ(text(kLabelListed), "上架时间：2017-7-08 05:15:00");
    EXPECT_EQ(text(kLabelDelisted), "下架时间：2017-7-15 05:15:00");
    ASSERT_TRUE(pumpUntil([&] { return !find<PictureBox>(kShelfPicture)->bytes().isEmpty(); }));
    ASSERT_EQ(posts().size(), 3u);
    EXPECT_EQ(posts()[2].path, "/shelf/index/get");
    EXPECT_NE(posts()[2].header("Cookie").find("lk_verify="), std::string::npos);
}

TEST_F(LookupWindow, ADocumentWithoutCookiesGivesAPostWithoutCookieHeader) {
    // The engine keeps cookies for the rest of the run, as a browser does, so this page expires
    // whatever an earlier test left on the host instead of merely setting none.
    market->setHandler(fake::kLookupService, [](const fake::LoggedRequest& r) {
        std::optional<fake::Answer> page;
        if (r.method == "GET") {
            page = fake::Answer{200,
                                "text/html;charset=UTF-8",
                                "<html><body><script>document.cookie.split('; ').forEach("
                                "function (c) { document.cookie = c.split('=')[0] + "
                                "'=; expires=Thu, 01 Jan 1970 00:00:00 GMT; path=/'; });"
                                "</script></body></html>",
                                {}};
        }
        return page;
    });
    program.type(kAccountBox, "verdict-safe");
    program.click(kReportButton);
    ASSERT_TRUE(pumpUntil([&] { return !posts().empty(); }));
    ASSERT_TRUE(pumpUntil([&] { return text(kLabelVerdict) != "计算判断："; }));
    EXPECT_EQ(text(kLabelVerdict), "该账号不安全");  // the service refused
    for (const auto& name : posts()[0].headerNames()) {
        EXPECT_NE(name, "Cookie");
    }
}

TEST_F(LookupWindow, ClosingTheWindowDuringTheWaitEndsTheLookupAtOnce) {
    program.type(kAccountBox, "verdict-safe");
    program.click(kReportButton);
    ASSERT_TRUE(pumpUntil([&] { return !market->requests(fake::kLookupService).empty(); }));
    window->close();
    pumpUntil([] { return false; }, 50);
    const auto start = std::chrono::steady_clock::now();
    program.host().shutdown();
    // Well inside the three-second wait the lookup was in.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_TRUE(posts().empty());
    EXPECT_EQ(text(kLabelVerdict), "计算判断：");
}

}  // namespace
}  // namespace quillet
