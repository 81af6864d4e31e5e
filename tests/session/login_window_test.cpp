// Logging in through the real login window (offscreen, the real web engine) on the fake
// marketplace with its login wall up: the search that met the wall gives rows, a restart with
// the same home is still logged in with its settings, and logging out brings the wall back.
// Pictures of the account page and the login window are saved beside the test.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <filesystem>

#include "account/account.h"
#include "app/program_context.h"
#include "marketplace.h"
#include "private_home.h"
#include "program_window.h"
#include "qt_pump.h"
#include "search/handlers.h"
#include "ui/login_notice.h"
#include "ui/qt/browser_box.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

const std::string kWallText = "网站要求登录，结果不完整。请在“VIP功能 › 账号与网络”中登录后重试。";

// The program as main() starts it in the test's home: saved settings and session in force.
std::unique_ptr<test::ProgramWindow> startProgram(const test::PrivateHome& home) {
    auto context = std::make_shared<ProgramContext>(
        ProgramPaths{(home.root() / "program").string(), home.dataFolder()},
        std::make_shared<Settings>(home.settingsFile()));
    return std::make_unique<test::ProgramWindow>(true, HistoryAccess{}, std::move(context));
}

bool logoutEnabled(test::ProgramWindow& program) {
    return program.find<QPushButton>(kLogoutButton)->isEnabled();
}

std::string labelText(test::ProgramWindow& program, const std::string& name) {
    return program.find<QLabel>(name)->text().toStdString();
}

// Searches one page; returns the wall's message if one was shown (and closes it).
std::string search(test::ProgramWindow& program) {
    auto* list = program.find<QTreeWidget>(kRankingListView);
    list->clear();
    program.type("编辑框_关键词", "连衣裙");
    program.type("编辑框_页数", "1");
    program.click("获取");
    std::string said;
    pumpUntil([&] {
        if (QMessageBox* box = test::ProgramWindow::messageBox(kWallText)) {
            said = box->text().toStdString();
            box->accept();
            return true;
        }
        return !program.host().handlerRunning("获取", Event::Clicked) &&
               list->topLevelItemCount() > 0;
    });
    pumpUntil([&] { return !program.host().handlerRunning("获取", Event::Clicked); });
    return said;
}

void showAccountPage(test::ProgramWindow& program) {
    program.find<QTabWidget>("高级选择夹1")->setCurrentIndex(9);
    program.find<QTabWidget>("VIP选择夹")->setCurrentIndex(1);
    QCoreApplication::processEvents();
}

TEST(LoginWindow, LogInThroughTheMarketplacesPageRestartAndLogOut) {
    test::PrivateHome home("login-window");
    test::Marketplace market;
    market->setRequireLogin(true);

    {
        auto program = startProgram(home);
        showAccountPage(*program);
        EXPECT_EQ(labelText(*program, kLoginStatusLabel), "未登录");
        EXPECT_FALSE(logoutEnabled(*program));
        EXPECT_EQ(search(*program), kWallText);

        program->click(kLoginButton);
        QWidget* login = nullptr;
        ASSERT_TRUE(pumpUntil([&] {
            login = program->host().loginWindow();
            return login != nullptr && login->isVisible();
        }));
        EXPECT_EQ(login->windowTitle().toStdString(), "登录淘宝");
        auto* box = login->findChild<BrowserBox*>();
        ASSERT_NE(box, nullptr);
        // The page is there once its form is.
        bool formShown = false;
        ASSERT_TRUE(pumpUntil(
            [&] {
                box->runScript(QStringLiteral("document.getElementById('login-form') !== null"),
                               [&](const QString& shown) { formShown = shown == "true"; });
                return formShown;
            },
            60000));
        // A picture once the page has painted (a second's frames, not a timing of anything).
        QElapsedTimer painted;
        painted.start();
        pumpUntil([&] { return painted.elapsed() > 1500; });
        login->grab().save("login_window.png");

        box->runScript(QStringLiteral("document.getElementsByName('fm-login-id')[0].value = "
                                      "'测试买家';"
                                      "document.getElementsByName('fm-login-password')[0].value = "
                                      "'pw';"
                                      "document.getElementById('login-form').submit();"),
                       [](const QString&) {});
        // The window closes by itself once the marketplace has set its login cookies.
        ASSERT_TRUE(pumpUntil([&] { return !login->isVisible(); }, 60000));
        ASSERT_TRUE(pumpUntil(
            [&] { return labelText(*program, kLoginStatusLabel) == "已登录：测试买家"; }));
        // The same handler enables the button right after the status line.
        EXPECT_TRUE(pumpUntil([&] { return logoutEnabled(*program); }));
        // The other marketplace's cookies, set on the way back from the login page, count too.
        EXPECT_TRUE(pumpUntil([&] {
            return program->context()
                       ->session()
                       ->cookiePairsFor(market->baseUrl("tmall_item") + "/item.htm")
                       .find("unb=") != std::string::npos;
        }));
        EXPECT_EQ(test::modeOf(program->context()->loginProfileFolder()), 0700u);
        EXPECT_EQ(test::modeOf(program->context()->sessionCopyFile()), 0600u);
        const fs::path cookies = fs::path(program->context()->loginProfileFolder()) / "Cookies";
        ASSERT_TRUE(pumpUntil([&] { return fs::exists(cookies); }));
        EXPECT_EQ(test::modeOf(cookies), 0600u);

        EXPECT_EQ(search(*program), "");
        EXPECT_GT(program->find<QTreeWidget>(kRankingListView)->topLevelItemCount(), 0);
        EXPECT_NE(market->requests("mobile_search").back().header("Cookie").find("unb="),
                  std::string::npos);

        program->type(kIntervalBox, "300");
        program->click(kSaveSettingsButton);
        ASSERT_TRUE(pumpUntil(
            [&] { return labelText(*program, kNetworkStatusLabel).starts_with("已保存"); }));
        showAccountPage(*program);
        program->window()->grab().save("account_page.png");
    }

    // A restart with the same home: still logged in, the settings kept.
    auto program = startProgram(home);
    showAccountPage(*program);
    EXPECT_EQ(labelText(*program, kLoginStatusLabel), "已登录：测试买家");
    EXPECT_EQ(program->find<QLineEdit>(kIntervalBox)->text().toStdString(), "300");
    EXPECT_EQ(program->context()->network().settings->get().requestIntervalMs, 300);
    EXPECT_TRUE(logoutEnabled(*program));
    EXPECT_EQ(search(*program), "");

    program->click(kLogoutButton);
    ASSERT_TRUE(pumpUntil([&] { return labelText(*program, kLoginStatusLabel) == "未登录"; }));
    EXPECT_TRUE(pumpUntil([&] { return !logoutEnabled(*program); }));
    program->window()->grab().save("account_page_logged_out.png");
    EXPECT_FALSE(fs::exists(program->context()->sessionCopyFile()));
    EXPECT_EQ(search(*program), kWallText);
}

}  // namespace
}  // namespace quillet
