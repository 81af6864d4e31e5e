// Three days of `quillet track run` as a timer runs them, on a clock moved from outside the
// process, with every channel real: our notification service on the session bus the test runs
// under, the fake marketplace's DingTalk robot with a signing secret, and an SMTP server that
// requires STARTTLS. Then the window's alert page over the same history. On SQLite, and on
// PostgreSQL in the entry that runs under pg_virtualenv.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "alert/alert_page.h"
#include "app/event_bindings.h"
#include "app/program_context.h"
#include "fake_ui.h"
#include "marketplace.h"
#include "notification_service.h"
#include "run_program.h"
#include "search_items.h"
#include "smtp_server.h"
#include "track/track.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using test::Outcome;
using ::testing::HasSubstr;

constexpr const char* kUser = "alerts@example.com";
constexpr const char* kPassword = "s3cret-密码";
constexpr const char* kSecret = "SEC0123456789abcdef+/=";
// Days to come, at 10:00 UTC: the fake marketplace's certificate is made valid from an hour ago.
const std::time_t kDay1 = (std::time(nullptr) / 86400 + 1) * 86400 + 36000;

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : value;
}

class AlertDays : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("quillet-alert-days-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        ::setenv("TZ", "UTC", 1);
        // libfaketime comes before the sanitizer's runtime in the library list of a sanitized
        // build.
        ::setenv("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=1:verify_asan_link_order=0", 1);
        market.trustCertificate();
        market->setClock(
            [this] { return std::chrono::system_clock::from_time_t(marketNow.load()); });
        fake::RobotAccounts robots;
        robots.dingTalkSecret = kSecret;
        market->setRobotAccounts(robots);
    }
    void TearDown() override {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "TZ", "QUILLET_HISTORY"}) {
            ::unsetenv(name);
        }
        fs::remove_all(folder);
    }

    Outcome program(const std::vector<std::string>& words) { return test::runProgram(words); }
    Outcome runOn(std::time_t day) {
        marketNow = day;
        std::tm utc{};
        gmtime_r(&day, &utc);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &utc);
        return test::runProgramUnder({QUILLET_FAKETIME, stamp}, {"track", "run"});
    }

    void threeDays(const std::string& history);

    test::Marketplace market;
    std::atomic<std::time_t> marketNow{kDay1};
    fs::path folder;
};

// Day 1 finds the item 12th, day 2 19th with seven items that were below it now above it, day 3
// not at all. The robot is down through day 2.
void AlertDays::threeDays(const std::string& history) {
    ::setenv("QUILLET_HISTORY", history.c_str(), 1);
    test::NotificationService desktop;
    ASSERT_TRUE(desktop.started()) << "the notification service did not start on the bus";
    test::SmtpServer mail(test::SmtpServer::Mode::StartTls, market->certificatePem(),
                          market->privateKeyPem(), kUser, kPassword);
    ASSERT_GT(mail.port(), 0);

    const std::vector<std::vector<std::string>> settings = {
        {"webhook", market->robotWebhook(fake::RobotService::DingTalk)},
        {"webhook-secret", kSecret},
        {"smtp", "smtp://localhost:" + std::to_string(mail.port())},
        {"smtp-user", kUser},
        {"smtp-password", kPassword},
        {"mail-to", "boss@example.com"},
    };
    for (const auto& setting : settings) {
        const Outcome set = program({"alert", "set", setting[0], setting[1]});
        ASSERT_EQ(set.status, 0) << setting[0] << ": " << set.err;
    }
    const Outcome shown = program({"alert", "show"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    for (const std::string& secret :
         {std::string(kSecret), std::string(kPassword), market->robotAccounts().dingTalkToken}) {
        EXPECT_THAT(shown.out, ::testing::Not(HasSubstr(secret)));
    }
    ASSERT_EQ(program({"track", "add", "连衣裙", "888"}).status, 0);

    const fake::SearchItem target = test::SearchItemFor("888");
    market->setSearchPages("连衣裙", {test::SearchPageOf("a", 20, &target, 12)});
    const Outcome day1 = runOn(kDay1);
    ASSERT_EQ(day1.status, 0) << day1.err;
    // Nothing to compare with yet.
    EXPECT_THAT(day1.out, ::testing::Not(HasSubstr("连衣裙 · 888")));
    EXPECT_THAT(day1.out, ::testing::Not(HasSubstr("送达")));

    fake::Fault down;
    down.kind = fake::Fault::Kind::DropConnection;
    market->setFault(fake::kRobots, down);
    market->setSearchPages("连衣裙", {test::SearchPageOf("a", 20, &target, 19)});
    const Outcome day2 = runOn(kDay1 + 86400);
    ASSERT_EQ(day2.status, 0) << day2.err;
    const std::string drop = "连衣裙 · 888 排名下降：第12名 → 第19名（↓7）";
    const std::string overtaken =
        "连衣裙 · 888 被超过：标题a12（店铺a12）、标题a13（店铺a13）、标题a14（店铺a14）等7个商品";
    EXPECT_THAT(day2.out, HasSubstr(drop + "\n"));
    EXPECT_THAT(day2.out, HasSubstr(overtaken + "\n"));
    EXPECT_THAT(day2.out, HasSubstr("已送达：桌面通知\n"));
    EXPECT_THAT(day2.out, HasSubstr("已送达：邮件\n"));
    EXPECT_THAT(day2.out, HasSubstr("送达失败：群机器人："));
    EXPECT_TRUE(market->robotMessages().empty());

    market->clearFault(fake::kRobots);
    market->setSearchPages("连衣裙", {test::SearchPageOf("a", 20)});
    const Outcome day3 = runOn(kDay1 + 2 * 86400);
    EXPECT_EQ(day3.status, 0) << day3.err;
    const std::string lost = "连衣裙 · 888 搜索不到了（上次第19名）";
    EXPECT_THAT(day3.out, HasSubstr(lost + "\n"));
    EXPECT_THAT(day3.out, ::testing::Not(HasSubstr(drop)));
    EXPECT_THAT(day3.out, HasSubstr("已送达：群机器人\n"));
    // A second run that day raises nothing and sends nothing.
    const Outcome again = runOn(kDay1 + 2 * 86400 + 600);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_THAT(again.out, ::testing::Not(HasSubstr("连衣裙 · 888")));
    EXPECT_THAT(again.out, ::testing::Not(HasSubstr("送达")));

    // The robot: day 2's two alerts, held back while it was down, came with day 3's, once.
    const std::vector<fake::RobotMessage> robot = market->robotMessages();
    ASSERT_EQ(robot.size(), 1u);
    EXPECT_TRUE(robot[0].signatureChecked);
    EXPECT_EQ(robot[0].text, "排名提醒（3条）\n" + drop + "\n" + overtaken + "\n" + lost);

    // The desktop and the mail: each day's own, once.
    const std::vector<QJsonObject> calls = desktop.calls();
    ASSERT_EQ(calls.size(), 2u);
    const auto field = [](const QJsonObject& call, const char* name) {
        return call.value(name).toString().toStdString();
    };
    EXPECT_EQ(field(calls[0], "app_name"), "Quillet");
    EXPECT_EQ(field(calls[0], "summary"), "排名提醒（2条）");
    EXPECT_EQ(field(calls[0], "body"), drop + "\n" + overtaken);
    EXPECT_EQ(field(calls[1], "summary"), "排名提醒（1条）");
    EXPECT_EQ(field(calls[1], "body"), lost);
    const std::vector<test::ReceivedMail> mails = mail.messages();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_TRUE(mails[0].encrypted);
    EXPECT_THAT(mails[0].bytes, HasSubstr("Subject: =?UTF-8?B?"));

    const Outcome listed = program({"alert", "list", "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const QJsonArray alerts =
        QJsonDocument::fromJson(QByteArray::fromStdString(listed.out)).array();
    ASSERT_EQ(alerts.size(), 3);
    EXPECT_EQ(alerts[0].toObject().value("kind").toString(), "lost");

    // The window over the same history and settings: the alert page lists the three, delivered,
    // and 查看排名上方 on day 2's overtaken alert shows that day's rivals with the new ones
    // marked.
    ProgramContext context(
        ProgramPaths{(folder / "program").string(), (folder / "data").string()},
        std::make_shared<Settings>((folder / "config" / "quillet.ini").string()));
    const EventTable events = BuildEventTable(context.historyAccess(), {}, context.alertAccess());
    FakeUi ui(&events, context.network());
    ui.fire("MainWindow", Event::Created);
    ASSERT_EQ(ui.rowCount(kAlertList), 3);
    EXPECT_EQ(ui.row(kAlertList, 0)[4], lost);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(ui.row(kAlertList, row)[5], "已送达") << row;
    }
    EXPECT_EQ(ui.GetControlText(kWebhookSecretBox), "••••••");
    int overtakenRow = -1;
    for (int row = 0; row < 3; ++row) {
        if (ui.row(kAlertList, row)[4] == overtaken) {
            overtakenRow = row;
        }
    }
    ASSERT_GE(overtakenRow, 0);
    ui.selectRow(kAlertList, overtakenRow);
    ui.setNextMenuChoice(kShowRivalsItem);
    ui.fire(kAlertList, Event::RightClicked);
    ASSERT_EQ(ui.rowCount(kRivalsList), 19);  // a1–a10, a11–a18 above it, and its own row
    std::vector<std::string> marked;
    for (int row = 0; row < ui.rowCount(kRivalsList); ++row) {
        const std::vector<std::string> cells = ui.row(kRivalsList, row);
        if (cells[6] == "新进") {
            marked.push_back(cells[1]);
        }
    }
    EXPECT_EQ(marked, (std::vector<std::string>{"a12", "a13", "a14", "a15", "a16", "a17", "a18"}));
    EXPECT_EQ(ui.row(kRivalsList, 18)[6], "本商品");
}

TEST_F(AlertDays, ThreeDaysOnSqlite) {
    threeDays((folder / "history.sqlite3").string());
}

TEST_F(AlertDays, ThreeDaysOnPostgresql) {
    ASSERT_FALSE(env("PGHOST").empty()) << "runs under pg_virtualenv";
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    url.setUserName(QString::fromStdString(env("PGUSER")));
    url.setPassword(QString::fromStdString(env("PGPASSWORD")));
    url.setHost(QString::fromStdString(env("PGHOST")));
    url.setPort(std::stoi(env("PGPORT")));
    url.setPath(QStringLiteral("/") + QString::fromStdString(env("PGDATABASE")));
    threeDays(url.toString(QUrl::FullyEncoded).toStdString());
}

}  // namespace
}  // namespace quillet
