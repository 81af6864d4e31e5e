// The alert settings as the command sets and shows them and the settings file keeps them: what
// each key takes, what it refuses, and that no secret is ever shown.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "alert/alert_settings.h"

namespace quillet {
namespace {

// Every text setting set, with secrets that must never be shown.
AlertSettings Full() {
    AlertSettings s;
    s.drop = false;
    s.dropPlaces = 8;
    s.overtaken = false;
    s.webhook = "https://oapi.dingtalk.com/robot/send?access_token=TOKEN-abc123";
    s.webhookSecret = "SECabcdef0123";
    s.smtp = "smtps://mail.example.com:465";
    s.smtpUser = "seller@example.com";
    s.smtpPassword = "pa55-word";
    s.mailFrom = "alerts@example.com";
    s.mailTo = "boss@example.com";
    return s;
}

TEST(AlertSettings, EachKeyTakesItsValuesAndRefusesOthers) {
    struct Case {
        const char* key;
        const char* value;
        bool accepted;
        bool (*holds)(const AlertSettings&) = nullptr;  // what an accepted value set
    };
    const Case cases[] = {
        {"drop", "off", true, [](const AlertSettings& s) { return !s.drop; }},
        {"desktop", "off", true, [](const AlertSettings& s) { return !s.desktop; }},
        {"failing", "on", true, [](const AlertSettings& s) { return s.failing; }},
        {"top10", "ON", false},
        {"lost", "yes", false},
        {"overtaken", "", false},
        {"drop-places", "7", true, [](const AlertSettings& s) { return s.dropPlaces == 7; }},
        {"drop-places", "1", true, [](const AlertSettings& s) { return s.dropPlaces == 1; }},
        {"drop-places", "0", false},
        {"drop-places", "-3", false},
        {"drop-places", "+3", false},
        {"drop-places", " 3", false},
        {"drop-places", "3.5", false},
        {"drop-places", "5x", false},
        {"drop-places", "", false},
        {"drop-places", "99999999999", false},
        {"webhook", "http://127.0.0.1:8080/robot/send?access_token=x", true,
         [](const AlertSettings& s) {
             return s.webhook == "http://127.0.0.1:8080/robot/send?access_token=x";
         }},
        {"webhook", "HTTPS://open.feishu.cn/open-apis/bot/v2/hook/abc", true},
        {"webhook", "", true, [](const AlertSettings& s) { return s.webhook.empty(); }},
        {"webhook", "ftp://example.com/hook", false},
        {"webhook", "oapi.dingtalk.com/robot/send", false},
        {"webhook", "https://", false},
        {"webhook", "https://host:99999/x", false},
        {"webhook", "https://host:/x", false},
        {"webhook", "https://a b/x", false},
        {"smtp", "smtp://mail.example.com:587", true,
         [](const AlertSettings& s) { return s.smtp == "smtp://mail.example.com:587"; }},
        {"smtp", "smtps://mail.example.com", true},
        {"smtp", "SMTPS://[::1]:465", true},
        {"smtp", "", true, [](const AlertSettings& s) { return s.smtp.empty(); }},
        {"smtp", "http://mail.example.com", false},
        {"smtp", "mail.example.com:25", false},
        {"smtp", "smtp://", false},
        {"smtp", "smtp://:25", false},
        {"smtp", "smtp://mail.example.com:smtp", false},
        {"mail-to", "boss@example.com", true,
         [](const AlertSettings& s) { return s.mailTo == "boss@example.com"; }},
        {"mail-to", "", true, [](const AlertSettings& s) { return s.mailTo.empty(); }},
        {"mail-to", "boss", false},
        {"mail-to", "@example.com", false},
        {"mail-to", "a@b@c", false},
        {"mail-from", "Boss <boss@example.com>", false},
        {"mail-from", "a@example.com, b@example.com", false},
        {"smtp-user", "店长", true, [](const AlertSettings& s) { return s.smtpUser == "店长"; }},
        {"smtp-password", "p\r\nRCPT TO:<x@y>", false},
        {"webhook-secret", "SEC\tX", false},
        {"webhook-secret", "SEC 带空格", true,
         [](const AlertSettings& s) { return s.webhookSecret == "SEC 带空格"; }},
        {"dropplaces", "5", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        AlertSettings settings = Full();
        const std::optional<std::string> error = SetAlertSetting(settings, c.key, c.value);
        EXPECT_EQ(!error.has_value(), c.accepted) << error.value_or("");
        if (error) {
            EXPECT_EQ(settings, Full()) << "a refused value changes nothing";
            EXPECT_FALSE(error->empty());
        } else if (c.holds) {
            EXPECT_TRUE(c.holds(settings));
        }
    }
}

TEST(AlertSettings, UsageErrorsNameTheProblemAndNeverTheValue) {
    AlertSettings settings;
    EXPECT_EQ(SetAlertSetting(settings, "drop-places", "0"), "drop-places 须为不小于1的整数");
    EXPECT_EQ(SetAlertSetting(settings, "top10", "yes"), "top10 只能设为 on 或 off");
    const std::optional<std::string> unknown = SetAlertSetting(settings, "webhok", "x");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->rfind("未知的提醒设置：webhok（可用：drop, drop-places, top10", 0), 0u)
        << *unknown;
    // A wrong address may hold a token: it is not repeated.
    for (const char* key : {"webhook", "smtp", "mail-to", "smtp-password"}) {
        const std::optional<std::string> error =
            SetAlertSetting(settings, key, "ftp://SECRET-token\n@x");
        ASSERT_TRUE(error) << key;
        EXPECT_EQ(error->find("SECRET"), std::string::npos) << *error;
    }
    EXPECT_EQ(settings, AlertSettings());
}

TEST(AlertSettings, ShownSettingsMaskEverySecret) {
    const std::vector<std::string> want = {
        "drop: off",
        "drop-places: 8",
        "top10: on",
        "lost: on",
        "overtaken: off",
        "failing: on",
        "desktop: on",
        "webhook: https://oapi.dingtalk.com/robot/send?access_token=••••••",
        "webhook-secret: ••••••",
        "smtp: smtps://mail.example.com:465",
        "smtp-user: seller@example.com",
        "smtp-password: ••••••",
        "mail-from: alerts@example.com",
        "mail-to: boss@example.com",
    };
    EXPECT_EQ(AlertSettingLines(Full()), want);

    // Unset texts show nothing after their key; a mail server's user-info is masked too.
    AlertSettings unset;
    unset.smtp = "smtp://user:hunter2@mail.example.com:587";
    const std::vector<std::string> lines = AlertSettingLines(unset);
    EXPECT_EQ(lines.at(7), "webhook:");
    EXPECT_EQ(lines.at(8), "webhook-secret:");
    EXPECT_EQ(lines.at(9), "smtp: smtp://••••••@mail.example.com:587");
    EXPECT_EQ(lines.at(11), "smtp-password:");
}

TEST(AlertSettings, AWebhookShowsWithoutItsTokens) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://oapi.dingtalk.com/robot/send?access_token=abc123",
         "https://oapi.dingtalk.com/robot/send?access_token=••••••"},
        {"https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=693a91f6-7a1b",
         "https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=••••••"},
        {"https://open.feishu.cn/open-apis/bot/v2/hook/2b6f0c1e-token",
         "https://open.feishu.cn/open-apis/bot/v2/hook/••••••"},
        {"http://127.0.0.1:8931/open-apis/bot/v2/hook/tok?x=1",
         "http://127.0.0.1:8931/open-apis/bot/v2/hook/••••••?x=••••••"},
        {"http://[::1]:8080/robot/send?access_token=t&timestamp=",
         "http://[::1]:8080/robot/send?access_token=••••••&timestamp="},
        {"https://user:pw@hooks.example.com/notify?a=1&flag#frag",
         "https://••••••@hooks.example.com/notify?a=••••••&••••••#••••••"},
        {"https://hooks.example.com", "https://hooks.example.com"},
        {"https://open.feishu.cn/open-apis/bot/v2/hook/",
         "https://open.feishu.cn/open-apis/bot/v2/hook/"},
        {"access_token=abc123", "••••••"},
        {"", ""},
    };
    for (const auto& [url, shown] : cases) {
        EXPECT_EQ(MaskedWebhook(url), shown) << url;
    }
}

TEST(AlertSettings, TheFilesEntriesReadBackAndBadOnesGiveDefaults) {
    const std::map<std::string, std::string> entries = AlertEntries(Full());
    EXPECT_EQ(entries.size(), AlertSettingKeys().size());
    EXPECT_EQ(entries.at("drop-places"), "8");
    EXPECT_EQ(entries.at("drop"), "off");
    EXPECT_EQ(entries.at("smtp-password"), "pa55-word") << "the file keeps the secret itself";
    EXPECT_EQ(AlertSettingsFromEntries(entries), Full());

    EXPECT_EQ(AlertSettingsFromEntries({}), AlertSettings());
    const AlertSettings fromBad = AlertSettingsFromEntries({
        {"drop", "maybe"},
        {"drop-places", "0"},
        {"smtp", "http://mail.example.com"},
        {"mail-to", "boss@example.com"},
        {"lost", "off"},
        {"unknown", "x"},
    });
    AlertSettings want;
    want.mailTo = "boss@example.com";
    want.lost = false;
    EXPECT_EQ(fromBad, want);
}

TEST(AlertSettings, ChannelsFollowWhatIsSet) {
    struct Case {
        const char* name;
        void (*change)(AlertSettings&);
        std::vector<AlertChannelId> want;
    };
    const Case cases[] = {
        {"defaults", [](AlertSettings&) {}, {AlertChannelId::Desktop}},
        {"nothing", [](AlertSettings& s) { s.desktop = false; }, {}},
        {"all three",
         [](AlertSettings& s) { s = Full(); },
         {AlertChannelId::Desktop, AlertChannelId::Robot, AlertChannelId::Mail}},
        {"a server without a receiver",
         [](AlertSettings& s) {
             s.desktop = false;
             s.smtp = "smtp://mail.example.com";
         },
         {}},
        {"a receiver without a server",
         [](AlertSettings& s) {
             s.desktop = false;
             s.mailTo = "boss@example.com";
         },
         {}},
        {"the robot alone",
         [](AlertSettings& s) {
             s.desktop = false;
             s.webhook = "https://oapi.dingtalk.com/robot/send?access_token=x";
         },
         {AlertChannelId::Robot}},
    };
    for (const Case& c : cases) {
        AlertSettings settings;
        c.change(settings);
        EXPECT_EQ(SetChannels(settings), c.want) << c.name;
    }
}

}  // namespace
}  // namespace quillet
