// The login profile's cookies on the session's side, without a browser: a burst that holds the
// login becomes the session and tells the window once; clearing without an engine deletes the
// profile's cookie database on disk and nothing else.
#include <gtest/gtest.h>

#include <QDateTime>
#include <filesystem>
#include <fstream>

#include "private_home.h"
#include "qt_pump.h"
#include "session/account_store.h"
#include "session/login_cookies.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

QNetworkCookie cookie(const char* name, const char* value) {
    QNetworkCookie c(name, value);
    c.setDomain(
        QStringLiteral(".taobao.com"));  // the live marketplace's domain: no endpoints are set
    c.setPath(QStringLiteral("/"));
    c.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(7));
    return c;
}

class LoginCookiesTest : public ::testing::Test {
protected:
    test::PrivateHome home{"login-cookies"};
    std::shared_ptr<CookieSession> session =
        std::make_shared<CookieSession>(SessionCopyFile(home.dataFolder()));
    LoginCookies login{QString::fromStdString(LoginProfileFolder(home.dataFolder())), session};
};

TEST_F(LoginCookiesTest, ABurstHoldingTheLoginBecomesTheSessionAndTellsTheWindowOnce) {
    int told = 0;
    login.setOnLogin([&] { ++told; });

    // A cookie that came and went again is left out of what is taken.
    login.cookieChanged(cookie("unb", "2202705471366"), true);
    login.cookieChanged(cookie("_nk_", "%5Cu6D4B%5Cu8BD5%5Cu4E70%5Cu5BB6"), true);
    login.cookieChanged(cookie("_nk_", "%5Cu6D4B%5Cu8BD5%5Cu4E70%5Cu5BB6"), false);
    login.cookieChanged(cookie("cookie2", "c2"), true);
    pumpUntil([] { return false; }, 400);  // past the burst's wait and its look
    EXPECT_FALSE(session->loggedIn());
    EXPECT_EQ(told, 0);

    login.cookieChanged(cookie("_nk_", "%5Cu6D4B%5Cu8BD5%5Cu4E70%5Cu5BB6"), true);
    ASSERT_TRUE(pumpUntil([&] { return told > 0; }));
    EXPECT_TRUE(session->loggedIn());
    EXPECT_EQ(session->nick(), "测试买家");
    EXPECT_TRUE(fs::exists(SessionCopyFile(home.dataFolder())));
    pumpUntil([] { return false; }, 300);
    EXPECT_EQ(told, 1);
}

TEST_F(LoginCookiesTest, ClearingWithoutAnEngineDeletesOnlyTheCookieDatabase) {
    const fs::path profile = login.profileFolder().toStdString();
    for (const char* name : {"Cookies", "Cookies-journal", "Preferences"}) {
        std::ofstream(profile / name) << "x";
    }
    login.clear(true);  // the running engine deleted them: nothing on disk is touched
    EXPECT_TRUE(fs::exists(profile / "Cookies"));

    login.clear(false);
    EXPECT_FALSE(fs::exists(profile / "Cookies"));
    EXPECT_FALSE(fs::exists(profile / "Cookies-journal"));
    EXPECT_TRUE(fs::exists(profile / "Preferences"));
}

}  // namespace
}  // namespace quillet
