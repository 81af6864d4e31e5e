// The alert page on FakeUi with the program's event table, the real settings file in a home of
// the test's own, and the fake marketplace's robot: what saving keeps and masks, what it refuses,
// and what the test alert says for each channel.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "alert/alert_page.h"
#include "app/event_bindings.h"
#include "app/program_context.h"
#include "fake_ui.h"
#include "marketplace.h"
#include "private_home.h"

namespace quillet {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* kSecret = "SECpage0123456789";

class AlertPage : public ::testing::Test {
protected:
    void SetUp() override {
        // No session bus: the desktop channel fails at once, as on a server.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillet-test-bus", 1);
        ::setenv("QUILLET_HISTORY", (home.root() / "history.sqlite3").c_str(), 1);
        market.trustCertificate();
        fake::RobotAccounts robots;
        robots.dingTalkSecret = kSecret;
        market->setRobotAccounts(robots);
        context = std::make_unique<ProgramContext>(
            ProgramPaths{(home.root() / "program").string(), home.dataFolder()},
            std::make_shared<Settings>(home.settingsFile()));
        events = BuildEventTable(context->historyAccess(), {}, context->alertAccess());
        ui = std::make_unique<FakeUi>(&events, context->network());
        ui->fire("MainWindow", Event::Created);
    }
    void TearDown() override {
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ::unsetenv("QUILLET_HISTORY");
    }
    std::string text(const std::string& control) { return ui->GetControlText(control); }
    std::string settingsText() const {
        std::ifstream in(home.settingsFile());
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    test::PrivateHome home{"alert-page"};
    test::Marketplace market;
    std::unique_ptr<ProgramContext> context;
    EventTable events;
    std::unique_ptr<FakeUi> ui;
};

TEST_F(AlertPage, StartsWithEveryKindOnAndNoChannelButTheDesktop) {
    for (const char* box : {kDropSwitch, kTop10Switch, kLostSwitch, kOvertakenSwitch,
                            kFailingSwitch, kDesktopSwitch}) {
        EXPECT_TRUE(ui->GetControlChecked(box)) << box;
    }
    EXPECT_EQ(text(kDropPlacesBox), "5");
    for (const char* box :
         {kWebhookBox, kWebhookSecretBox, kSmtpBox, kSmtpUserBox, kSmtpPasswordBox, kMailToBox}) {
        EXPECT_EQ(text(box), "") << box;
    }
    EXPECT_EQ(ui->rowCount(kAlertList), 0);
}

TEST_F(AlertPage, ABadBoxIsNamedAndNothingIsSaved) {
    const struct {
        const char* box;
        const char* value;
    } refused[] = {
        {kDropPlacesBox, "0"},
        {kDropPlacesBox, "五"},
        {kSmtpBox, "http://mail.example.com:25"},
        {kSmtpBox, "smtp://"},
    };
    for (const auto& r : refused) {
        ui->type(kDropPlacesBox, "5");
        ui->type(kSmtpBox, "");
        ui->type(r.box, r.value);
        ui->click(kSaveAlertsButton);
        EXPECT_NE(text(kAlertStatusLabel), "") << r.value;
        EXPECT_NE(text(kAlertStatusLabel), kAlertsSaved) << r.value;
        EXPECT_THAT(settingsText(), ::testing::Not(HasSubstr("alerts"))) << r.value;
    }
}

TEST_F(AlertPage, SavedSecretsShowMaskedAndAMaskSavedBackKeepsThem) {
    const std::string webhook = market->robotWebhook(fake::RobotService::DingTalk);
    const std::string token = market->robotAccounts().dingTalkToken;
    ui->click(kDropSwitch);  // off
    ui->type(kDropPlacesBox, " 3 ");
    ui->type(kWebhookBox, webhook);
    ui->type(kWebhookSecretBox, kSecret);
    ui->type(kSmtpPasswordBox, "p@ss");
    ui->click(kSaveAlertsButton);
    ASSERT_EQ(text(kAlertStatusLabel), kAlertsSaved);
    EXPECT_FALSE(ui->GetControlChecked(kDropSwitch));
    EXPECT_EQ(text(kDropPlacesBox), "3");
    EXPECT_THAT(text(kWebhookBox), ::testing::Not(HasSubstr(token)));
    EXPECT_THAT(text(kWebhookBox), HasSubstr("/robot/send"));
    EXPECT_EQ(text(kWebhookSecretBox), "••••••");
    EXPECT_EQ(text(kSmtpPasswordBox), "••••••");
    EXPECT_EQ(test::modeOf(home.settingsFile()), 0600u);

    // Saved again as shown: the secrets stay what they were.
    ui->click(kSaveAlertsButton);
    ASSERT_EQ(text(kAlertStatusLabel), kAlertsSaved);
    const AlertSettings kept = context->alertSettings();
    EXPECT_EQ(kept.webhook, webhook);
    EXPECT_EQ(kept.webhookSecret, kSecret);
    EXPECT_EQ(kept.smtpPassword, "p@ss");
    EXPECT_FALSE(kept.drop);
    EXPECT_EQ(kept.dropPlaces, 3);

    // A box emptied clears its secret; one typed over replaces it.
    ui->type(kSmtpPasswordBox, "");
    ui->type(kWebhookSecretBox, "SECnew");
    ui->click(kSaveAlertsButton);
    EXPECT_EQ(context->alertSettings().smtpPassword, "");
    EXPECT_EQ(context->alertSettings().webhookSecret, "SECnew");
}

TEST_F(AlertPage, TheTestAlertNamesWhatSentAndWhatFailedWithWhy) {
    ui->type(kWebhookBox, market->robotWebhook(fake::RobotService::DingTalk));
    ui->type(kWebhookSecretBox, kSecret);

    // The desktop has no bus here; the robot takes the signed message.
    ui->click(kTestAlertButton);
    EXPECT_EQ(text(kAlertStatusLabel), "发送失败：桌面通知：没有桌面会话总线");
    ASSERT_EQ(market->robotMessages().size(), 1u);
    EXPECT_TRUE(market->robotMessages()[0].signatureChecked);

    ui->click(kDesktopSwitch);  // off
    ui->click(kTestAlertButton);
    EXPECT_EQ(text(kAlertStatusLabel), "测试提醒已发送：群机器人");

    // A wrong secret: the robot's own refusal is the reason.
    ui->type(kWebhookSecretBox, "SECwrong");
    ui->click(kTestAlertButton);
    EXPECT_THAT(text(kAlertStatusLabel), StartsWith("发送失败：群机器人："));
    EXPECT_EQ(market->robotMessages().size(), 2u);

    // Tested, not saved.
    EXPECT_EQ(context->alertSettings().webhook, "");

    ui->type(kWebhookBox, "");
    ui->click(kTestAlertButton);
    EXPECT_EQ(text(kAlertStatusLabel), kNoChannelSet);
}

}  // namespace
}  // namespace quillet
