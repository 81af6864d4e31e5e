// The account page on FakeUi with the program's event table, the real settings file and the
// real session in a home of the test's own, against the fake marketplace with its login wall up.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>

#include "account/account.h"
#include "app/event_bindings.h"
#include "app/program_context.h"
#include "fake_ui.h"
#include "marketplace.h"
#include "private_home.h"
#include "proxy_process.h"
#include "session/account_store.h"
#include "session/cookie_session.h"
#include "ui/login_notice.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

class AccountPage : public ::testing::Test {
protected:
    // The program's context over the test's home, as main() makes it.
    void SetUp() override {
        context = std::make_unique<ProgramContext>(
            ProgramPaths{(home.root() / "program").string(), home.dataFolder()},
            std::make_shared<Settings>(home.settingsFile()));
        session = context->session();
        events = BuildEventTable({}, context->accountAccess([&] { return browserStarted; }));
        ui = std::make_unique<FakeUi>(&events, context->network());
    }
    net::NetworkSettings inForce() const { return context->network().settings->get(); }
    void logIn() {
        QNetworkCookie unb("unb", "2202705471366");
        QNetworkCookie nick("_nk_", "%5Cu6D4B%5Cu8BD5%5Cu4E70%5Cu5BB6");
        for (QNetworkCookie* c : {&unb, &nick}) {
            c->setDomain(".taobao.localhost");
            c->setPath("/");
        }
        ASSERT_TRUE(session->takeLogin({unb, nick}));
    }
    std::string text(const std::string& control) { return ui->GetControlText(control); }
    std::string settingsFile() const { return home.settingsFile(); }

    test::PrivateHome home{"account-page"};
    std::unique_ptr<ProgramContext> context;
    std::shared_ptr<CookieSession> session;
    bool browserStarted = false;
    EventTable events;
    std::unique_ptr<FakeUi> ui;
};

TEST_F(AccountPage, SavingChecksTheProxyAndKeepsItsPasswordOutOfTheWindow) {
    ui->fire("MainWindow", Event::Created);
    EXPECT_EQ(text(kLoginStatusLabel), "未登录");
    EXPECT_FALSE(ui->enabled(kLogoutButton)) << "not logged in: there is nothing to log out of";
    EXPECT_EQ(text(kIntervalBox), "0");

    // Each bad value is named, and nothing is saved.
    const struct {
        const char* proxy;
        const char* interval;
        const char* said;
    } refused[] = {
        {"ftp://127.0.0.1:21", "0", "代理地址无效："},
        {"http://127.0.0.1:0", "0", "代理地址无效："},
        {"http://127.0.0.1", "0", "代理地址无效："},
        {"", "600001", kBadInterval},
        {"", "abc", kBadInterval},
    };
    for (const auto& r : refused) {
        ui->type(kProxyBox, r.proxy);
        ui->type(kIntervalBox, r.interval);
        ui->click(kSaveSettingsButton);
        EXPECT_TRUE(text(kNetworkStatusLabel).starts_with(r.said))
            << r.proxy << " / " << r.interval << ": " << text(kNetworkStatusLabel);
        EXPECT_FALSE(fs::exists(settingsFile())) << r.proxy;
    }

    ui->type(kProxyBox, "http://user:secret@127.0.0.1:3128");
    ui->type(kIntervalBox, "800");
    ui->click(kSaveSettingsButton);
    EXPECT_EQ(text(kNetworkStatusLabel), "已保存");
    EXPECT_EQ(text(kProxyBox), "http://user:***@127.0.0.1:3128");
    EXPECT_EQ(test::modeOf(settingsFile()), 0600u);
    const net::NetworkSettings saved = inForce();
    ASSERT_TRUE(saved.proxy);
    EXPECT_EQ(saved.proxy->password, "secret");
    EXPECT_EQ(saved.requestIntervalMs, 800);
    // The file stays private when another part of the program (the save dialog remembering its
    // folder) writes its own key into it.
    context->settings()->setExportFolder("/tmp");
    EXPECT_EQ(test::modeOf(settingsFile()), 0600u);

    // Saved again as shown, the masked password stands for the saved one. Once a browser runs,
    // the user hears that it takes a new proxy after a restart, but only of a new proxy.
    browserStarted = true;
    ui->type(kIntervalBox, "1200");
    ui->click(kSaveSettingsButton);
    EXPECT_EQ(text(kNetworkStatusLabel), "已保存");
    const StoredNetworkSettings stored = ReadNetworkSettings(*context->settings());
    ASSERT_TRUE(stored.settings.proxy);
    EXPECT_EQ(stored.settings.proxy->password, "secret");
    EXPECT_EQ(stored.settings.requestIntervalMs, 1200);
    EXPECT_EQ(test::modeOf(settingsFile()), 0600u);

    // Emptied, the box means a direct connection.
    ui->type(kProxyBox, "");
    ui->click(kSaveSettingsButton);
    EXPECT_EQ(text(kNetworkStatusLabel), std::string("已保存") + kBrowserProxyAfterRestart);
    EXPECT_FALSE(inForce().proxy);
    EXPECT_FALSE(ReadNetworkSettings(*context->settings()).settings.proxy);
}

TEST_F(AccountPage, ASettingsFileThatCannotBeReadGivesTheDefaultsAndSaysSo) {
    // A folder where the file should be: nothing can read it as settings.
    fs::create_directories(settingsFile());
    ui->fire("MainWindow", Event::Created);
    EXPECT_EQ(text(kIntervalBox), "0");
    EXPECT_EQ(text(kProxyBox), "");
    EXPECT_NE(text(kNetworkStatusLabel).find("设置文件无法读取"), std::string::npos)
        << text(kNetworkStatusLabel);
    EXPECT_FALSE(inForce().proxy);

    // Values that make no sense count as unset, and are named.
    fs::remove_all(settingsFile());
    {
        std::ofstream out(settingsFile());
        out << "[network]\nproxy=socks9://x\nrequest_interval_ms=-5\n";
    }
    ui->fire("MainWindow", Event::Created);
    EXPECT_NE(text(kNetworkStatusLabel).find("代理地址无效"), std::string::npos)
        << text(kNetworkStatusLabel);
    EXPECT_EQ(text(kIntervalBox), "0");
}

TEST_F(AccountPage, TheWallGivesWayToTheSessionAndComesBackAfterLoggingOut) {
    test::Marketplace market;
    market->setRequireLogin(true);
    const auto search = [&] {
        ui->type("编辑框_关键词", "连衣裙");
        ui->type("编辑框_页数", "1");
        ui->click("获取");
    };

    search();
    ASSERT_FALSE(ui->messages().empty());
    EXPECT_EQ(ui->messages().back().text,
              "网站要求登录，结果不完整。请在“VIP功能 › 账号与网络”中登录后重试。");
    EXPECT_EQ(ui->rowCount("超级列表框_排名"), 0);

    logIn();
    ui->fire(kLoginWindow, Event::Closed);
    EXPECT_EQ(text(kLoginStatusLabel), "已登录：测试买家");
    EXPECT_TRUE(ui->enabled(kLogoutButton));
    const std::size_t said = ui->messages().size();
    search();
    EXPECT_GT(ui->rowCount("超级列表框_排名"), 0);
    EXPECT_EQ(ui->messages().size(), said) << ui->messages().back().text;

    // The marketplace refuses the session: it has expired.
    fake::Fault login;
    login.kind = fake::Fault::Kind::LoginPage;
    market->setFault("mobile_search", login);
    search();
    EXPECT_EQ(ui->messages().back().text,
              "网站要求重新登录，结果不完整。请在“VIP功能 › 账号与网络”中重新登录。");
    EXPECT_EQ(text(kLoginStatusLabel), "登录已过期：测试买家");
    EXPECT_TRUE(ui->enabled(kLogoutButton)) << "an expired login is still there to log out of";
    market->clearFaults();

    ui->click(kLogoutButton);
    EXPECT_EQ(text(kLoginStatusLabel), "未登录");
    EXPECT_FALSE(ui->enabled(kLogoutButton));
    EXPECT_EQ(ui->browserCookieClears(), 1);
    EXPECT_FALSE(fs::exists(context->sessionCopyFile()));
    search();
    EXPECT_EQ(ui->messages().back().text,
              "网站要求登录，结果不完整。请在“VIP功能 › 账号与网络”中登录后重试。");
}

// Four pages of the ranking list are fetched four at a time; at 800 ms they reach the marketplace
// one by one, at least that far apart (a random extra of up to half comes on top).
TEST_F(AccountPage, APacedFourPageListReachesTheMarketplaceAnIntervalApart) {
    test::Marketplace market;
    const auto search = [&](const char* pages) {
        ui->type("编辑框_关键词", "连衣裙");
        ui->type("编辑框_页数", pages);
        ui->click("获取");
    };
    search("4");  // unpaced, for the rows; the connection is made before the pace counts
    const int rows = ui->rowCount("超级列表框_排名");
    ASSERT_GT(rows, 0);
    ui->type(kIntervalBox, "800");
    ui->click(kSaveSettingsButton);
    ASSERT_EQ(text(kNetworkStatusLabel), "已保存");
    const std::size_t before = market->requests("mobile_search").size();
    search("4");
    const auto requests = market->requests("mobile_search");
    ASSERT_EQ(requests.size(), before + 4);
    std::string starts;
    for (std::size_t i = before; i < requests.size(); ++i) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            requests[i].received - requests[before].received)
                            .count();
        starts += (starts.empty() ? "" : ", ") + std::to_string(ms);
        if (i > before) {
            // A connection's own delay may shift one arrival a little against the start.
            EXPECT_GE(requests[i].received - requests[i - 1].received,
                      std::chrono::milliseconds(800 - 50))
                << starts;
        }
    }
    std::printf("ranking list pages at 800 ms reach the marketplace at (ms): %s\n", starts.c_str());
    EXPECT_EQ(ui->rowCount("超级列表框_排名"), rows) << "the paced list lists the same rows";
}

// The proxy saved on the page carries a feature's requests: microsocks names every connection it
// makes for a client.
TEST_F(AccountPage, AProxySavedOnThePageCarriesTheFeaturesRequests) {
    test::Marketplace market;
    testing::ProxyProcess proxy("microsocks");
    ASSERT_TRUE(testing::StartMicrosocks(proxy, "user", "password"));
    ui->type(kProxyBox, "socks5://user:password@127.0.0.1:" + std::to_string(proxy.port()));
    ui->click(kSaveSettingsButton);
    ASSERT_EQ(text(kNetworkStatusLabel), "已保存");

    ui->type("编辑框_关键词", "连衣裙");
    ui->type("编辑框_页数", "2");
    ui->click("获取");
    EXPECT_GT(ui->rowCount("超级列表框_排名"), 0);
    const std::string through = ": connected to 127.0.0.1:" + std::to_string(market->port());
    const std::string log = proxy.output();
    std::size_t connections = 0;
    for (std::size_t at = log.find(through); at != std::string::npos;
         at = log.find(through, at + 1)) {
        ++connections;
    }
    EXPECT_GE(connections, 1u) << log;
    EXPECT_EQ(market->requests("mobile_search").size(), 2u);
}

TEST_F(AccountPage, TheLoginButtonOpensTheLoginPage) {
    test::Marketplace market;
    ui->click(kLoginButton);
    EXPECT_EQ(ui->openedWindows(), std::vector<std::string>{kLoginWindow});
    // A press asks for a new login: what the profile kept (an expired login) is gone first.
    EXPECT_EQ(ui->browserCookieClears(), 1);
    ASSERT_EQ(ui->browserLoads().size(), 1u);
    EXPECT_EQ(ui->browserLoads()[0], market->baseUrl("login") + "/member/login.jhtml");
    // Closed by hand without logging in: nothing changes.
    ui->fire(kLoginWindow, Event::Closed);
    EXPECT_EQ(text(kLoginStatusLabel), "未登录");
}

}  // namespace
}  // namespace quillet
