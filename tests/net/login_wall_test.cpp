// Recognising the login and verification pages the marketplace sends in place of an answer.
#include "net/login_wall.h"

#include <gtest/gtest.h>

#include <string>

#include "marketplace.h"
#include "net/endpoints.h"
#include "net/web_access.h"
#include "text/codepage.h"
#include "wall_pages.h"

namespace quillet {
namespace {

TEST(LoginWall, TellsTheWallByItsMarkers) {
    const struct Case {
        std::string name;
        std::string body;
        LoginWall wall;
    } cases[] = {
        {"empty body", "", LoginWall::None},
        {"login page", test::loginPageHtml(), LoginWall::Login},
        {"login page in GBK", utf8ToGbk(test::loginPageHtml()), LoginWall::Login},
        {"login form field alone", R"(<input name="fm-login-id" />)", LoginWall::Login},
        {"verification page", test::verifyPageHtml(), LoginWall::Verify},
        {"slider text in UTF-8", "<div>请按住滑块，拖动到最右边</div>", LoginWall::Verify},
        {"slider text in GBK", test::gbkSliderPage(), LoginWall::Verify},
        {"punish address", R"(<a href="/_____tmd_____/punish?x5step=1">)", LoginWall::Verify},
        {"x5secdata alone", "location.href = '?x5secdata=abc'", LoginWall::Verify},
        // The login page may carry a slider too: logging in is still what it asks for.
        {"login page with a slider", test::loginPageHtml() + R"(<span id="nc_1_n1z"></span>)",
         LoginWall::Login},
        // Ordinary answers that link to the login page are no wall.
        {"item page with a login link",
         "<html><head><title>连衣裙-淘宝网</title></head><body><div data-title=\"连衣裙\">"
         "<a href=\"//login.taobao.com/member/login.jhtml?f=top\">亲，请登录</a></div>"
         "</body></html>",
         LoginWall::None},
        {"search answer with a login link",
         R"({"listItem":[{"itemNumId":"1","title":"登录 login"}],)"
         R"("loginUrl":"https://login.taobao.com/member/login.jhtml"})",
         LoginWall::None},
        // GBK text that is not the slider text, and bytes that are no text at all.
        {"other GBK page", utf8ToGbk("<p>请按住鼠标，拖动窗口</p>"), LoginWall::None},
        {"binary bytes", std::string("\xff\xd8\xff\xe0\x00\x10JFIF\x00", 11), LoginWall::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindLoginWall(c.body), c.wall) << c.name;
    }
}

TEST(LoginWall, NamesWhatThePageAskedFor) {
    EXPECT_EQ(LoginWallMessage(LoginWall::Login), "网站要求登录，结果不完整。");
    EXPECT_EQ(LoginWallMessage(LoginWall::Verify), "网站要求验证，结果不完整。");
    EXPECT_EQ(LoginWallMessage(LoginWall::None), "");
    // What the user is told says where to log in, or that the session sent was refused.
    EXPECT_EQ(LoginWallNotice(LoginWall::Login, false),
              "网站要求登录，结果不完整。请在“VIP功能 › 账号与网络”中登录后重试。");
    EXPECT_EQ(LoginWallNotice(LoginWall::Login, true),
              "网站要求重新登录，结果不完整。请在“VIP功能 › 账号与网络”中重新登录。");
    EXPECT_EQ(LoginWallNotice(LoginWall::Verify, true), "网站要求验证，结果不完整。");
    EXPECT_EQ(LoginWallNotice(LoginWall::None, false), "");
}

// The marketplace's access-denied redirect, followed as every request operation follows it,
// ends on a page that is recognised although its address is no longer at hand.
TEST(LoginWall, TheAccessDeniedPageAfterItsRedirectIsAVerification) {
    test::Marketplace market;
    fake::Fault punish;
    punish.kind = fake::Fault::Kind::PunishPage;
    market->setFault(fake::kSuggest, punish);
    const std::string address = Endpoint("suggest") + "/sug?code=utf-8&q=%61";

    int status = 0;
    const Bytes page = WebAccessObject(address, {.status = &status});
    EXPECT_EQ(status, 200);
    EXPECT_EQ(page.find("x5secdata"), Bytes::npos);  // the marker was only in the address
    EXPECT_EQ(FindLoginWall(page), LoginWall::Verify);
    EXPECT_EQ(FindLoginWall(WebAccessDirect(address)), LoginWall::Verify);
}

}  // namespace
}  // namespace quillet
