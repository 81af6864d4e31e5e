// `quillet alert` as a process, as on a server without a display: its usage errors, the settings
// it shows masked, the test alert's exit status and the stored alerts' formats.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "marketplace.h"
#include "run_program.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using test::Outcome;
using ::testing::HasSubstr;
using ::testing::Not;

// Given to the fake marketplace as the DingTalk signing secret; the tests also pass it to the
// program and check it never appears in the output.
constexpr const char* kSecret = "SECcli0123456789";
// The password has non-ASCII characters, and the tests check that it is masked in output.
constexpr const char* kPassword = "mail-密码-42";

class AlertCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // The pid keeps separate test processes apart, and removing the folder first clears what
        // an earlier run with the same pid left.
        folder = fs::temp_directory_path() / ("quillet-alert-cli-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        // The variables set next point the config file and history into this folder and the
        // session bus at a path that does not exist, so the desktop channel fails as on a server.
        fs::create_directories(folder);
        ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        ::setenv("QUILLET_HISTORY", (folder / "history.sqlite3").c_str(), 1);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillet-test-bus", 1);
        market.trustCertificate();
        fake::RobotAccounts robots;
        robots.dingTalkSecret = kSecret;
        market->setRobotAccounts(robots);
    }
    // The variables are unset so later tests in the same process start without them.
    void TearDown() override {
        for (const char* name :
             {"XDG_CONFIG_HOME", "QUILLET_HISTORY", "DBUS_SESSION_BUS_ADDRESS"}) {
            ::unsetenv(name);
        }
        fs::remove_all(folder);
    }
    // words is taken by value, so inserting "alert" leaves the caller's vector as it was.
    Outcome alert(std::vector<std::string> words) {
        words.insert(words.begin(), "alert");
        return test::runProgram(words);
    }

    test::Marketplace market;
    fs::path folder;
};

TEST_F(AlertCommand, UsageErrorsExitTwoAndChangeNothing) {
    // The empty case runs a bare "alert"; every case must be refused with status 2.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"set", "drop"},
        {"set", "colour", "red"},
        {"set", "drop", "maybe"},
        {"set", "drop-places", "0"},
        {"set", "drop-places", "-3"},
        {"set", "smtp", "http://mail.example.com"},
        {"set", "smtp", "mail.example.com:25"},
        {"show", "extra"},
        {"show", "--json"},
        {"list", "--csv", "--json"},
    };
    for (const auto& words : cases) {
        const Outcome run = alert(words);
        // The case's words are printed with any failure so the failing case can be found.
        EXPECT_EQ(run.status, 2) << ::testing::PrintToString(words) << run.err;
        EXPECT_EQ(run.out, "") << ::testing::PrintToString(words);
    }
    // None of the refused cases may create the settings file.
    EXPECT_FALSE(fs::exists(folder / "config" / "quillet.ini"));
}

TEST_F(AlertCommand, SettingsAreShownWithEverySecretMasked) {
    const std::string webhook = market->robotWebhook(fake::RobotService::DingTalk);
    for (const std::vector<std::string>& set :
         std::vector<std::vector<std::string>>{{"webhook", webhook},
                                               {"webhook-secret", kSecret},
                                               {"smtp", "smtps://mail.example.com:465"},
                                               {"smtp-password", kPassword},
                                               {"top10", "off"},
                                               {"drop-places", "8"}}) {
        const Outcome run = alert({"set", set[0], set[1]});
        ASSERT_EQ(run.status, 0) << run.err;
        // No value is echoed on stdout after a set.
        EXPECT_THAT(run.out, Not(HasSubstr(set[1]))) << "a value is never echoed";
    }
    // Both the settings listing and the help text are checked against all three secrets, on stdout
    // and stderr together.
    for (const Outcome& shown : {alert({"show"}), alert({"--help"})}) {
        for (const std::string& secret : {std::string(kSecret), std::string(kPassword),
                                          market->robotAccounts().dingTalkToken}) {
            EXPECT_THAT(shown.out + shown.err, Not(HasSubstr(secret)));
        }
    }
    const std::string shown = alert({"show"}).out;
    EXPECT_THAT(shown, HasSubstr("smtps://mail.example.com:465"));
    EXPECT_THAT(shown, HasSubstr("8"));
    // Only owner read and write may remain, which is mode 0600.
    EXPECT_EQ(fs::status(folder / "config" / "quillet.ini").permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(AlertCommand, TheTestAlertExitsOneWhenAChannelFailed) {
    // With the desktop off and nothing else set, there is no channel, so the test alert exits 1.
    ASSERT_EQ(alert({"set", "desktop", "off"}).status, 0);
    const Outcome none = alert({"test"});
    EXPECT_EQ(none.status, 1);
    EXPECT_THAT(none.err, HasSubstr("没有设置任何提醒方式"));

    ASSERT_EQ(alert({"set", "webhook", market->robotWebhook(fake::RobotService::DingTalk)}).status,
              0);
    ASSERT_EQ(alert({"set", "webhook-secret", kSecret}).status, 0);
    const Outcome sent = alert({"test"});
    EXPECT_EQ(sent.status, 0) << sent.err;
    EXPECT_EQ(sent.out, "已送达：群机器人\n");
    ASSERT_EQ(market->robotMessages().size(), 1u);
    // The fake robot confirms the message carried a valid signature made with kSecret.
    EXPECT_TRUE(market->robotMessages()[0].signatureChecked);

    // The desktop without a session bus fails; the robot still gets its message.
    ASSERT_EQ(alert({"set", "desktop", "on"}).status, 0);
    // One failed channel makes the exit status 1 even though the robot still delivered, so the
    // robot's count reaches 2.
    const Outcome failed = alert({"test"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "送达失败：桌面通知：没有桌面会话总线\n已送达：群机器人\n");
    EXPECT_EQ(market->robotMessages().size(), 2u);
    // The test alert is not kept.
    EXPECT_EQ(alert({"list"}).out, "");
    EXPECT_EQ(alert({"list", "--json"}).out, "[]\n");
}

}  // namespace
}  // namespace quillet
