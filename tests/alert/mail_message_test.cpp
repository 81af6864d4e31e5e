// The alert mail's bytes: headers, the encoded subject, the body, and what keeps network text
// from changing the message's shape. Expected encoded words were computed apart (Python).

#include "alert/mail_message.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "alert_test_data.h"

namespace quillet {
namespace {

using test::MakeAlert;
using test::TwoAlerts;

TEST(MailRecipients, SeparatorsAsPeopleTypeThem) {
    struct Row {
        const char* setting;
        std::vector<std::string> addresses;
    };
    const Row rows[] = {
        {"boss@example.com", {"boss@example.com"}},
        {"a@x.cn,b@y.cn", {"a@x.cn", "b@y.cn"}},
        {" a@x.cn ; b@y.cn\t", {"a@x.cn", "b@y.cn"}},
        {"a@x.cn，b@y.cn；c@z.cn　d@w.cn", {"a@x.cn", "b@y.cn", "c@z.cn", "d@w.cn"}},
        {",, a@x.cn ,,", {"a@x.cn"}},
        {"", {}},
        {" ，; ", {}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(MailRecipients(row.setting), row.addresses) << row.setting;
    }
}

TEST(MailAddress, OnlyBareAddressesPass) {
    for (const char* good : {"a@b", "boss.li+alerts@example.com", "运营@例子.中国"}) {
        EXPECT_TRUE(IsMailAddress(good)) << good;
    }
    for (const char* bad :
         {"", "@x.cn", "a@", "ab", "a@b@c", "a b@x.cn", "a@x.cn\r\nRCPT TO:<e@x>", "<a@x.cn>",
          "Boss <a@x.cn>", "a@x.cn,b@y.cn", "\"a\"@x.cn", "a\x7f@x.cn"}) {
        EXPECT_FALSE(IsMailAddress(bad)) << bad;
    }
}

TEST(MailSubject, EncodedWordsOfWholeCharactersFoldedUnderTheLineLimit) {
    struct Row {
        std::size_t count;
        std::string header;
    };
    const Row rows[] = {
        {2, "Subject: =?UTF-8?B?UXVpbGxldCDmjpLlkI3mj5DphpLvvIgy5p2h77yJ?=\r\n"},
        // 38 bytes: the last character goes to a word of its own on a folded line.
        {123456789,
         "Subject: =?UTF-8?B?UXVpbGxldCDmjpLlkI3mj5DphpLvvIgxMjM0NTY3ODnmnaE=?=\r\n"
         " =?UTF-8?B?77yJ?=\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.count);
        const std::string header = EncodedSubject(row.count);
        EXPECT_EQ(header, row.header);
        const std::string value = test::HeaderValue(header, "Subject");
        const std::vector<std::string> words = test::DecodeWords(value);
        std::string decoded;
        for (const std::string& word : words) {
            EXPECT_TRUE(test::IsUtf8(word)) << word;
            decoded += word;
        }
        EXPECT_EQ(decoded, "Quillet 排名提醒（" + std::to_string(row.count) + "条）");
        for (std::size_t start = 0; start < header.size();) {
            const std::size_t end = header.find("\r\n", start);
            EXPECT_LE(end - start, 78u);
            start = end + 2;
        }
    }
}

TEST(MailMessage, HeadersAndBodyExactly) {
    const std::string message =
        BuildMailMessage("alerts@example.com", "boss@example.com，ops@example.org", TwoAlerts(),
                         1735689600, "example.com");
    const test::MailParts parts = test::SplitMail(message);
    const std::regex head(
        "Date: Wed, 01 Jan 2025 00:00:00 \\+0000\r\n"
        "From: alerts@example.com\r\n"
        "To: boss@example.com, ops@example.org\r\n"
        "Subject: =\\?UTF-8\\?B\\?UXVpbGxldCDmjpLlkI3mj5DphpLvvIgy5p2h77yJ\\?=\r\n"
        "Message-ID: <quillet\\.1735689600\\.[0-9a-f]{16}@example\\.com>\r\n"
        "MIME-Version: 1\\.0\r\n"
        "Content-Type: text/plain; charset=UTF-8\r\n"
        "Content-Transfer-Encoding: base64\r\n");
    EXPECT_TRUE(std::regex_match(parts.head, head)) << parts.head;
    EXPECT_EQ(test::Base64Decode(parts.body),
              "连衣裙 · 520000000101 排名下降：第12名 → 第19名（↓7）\r\n"
              "连衣裙 · 520000000101 被超过：夏季新款（某某旗舰店）等2个商品\r\n");
    // Every line ends in CR LF, stays far below 998 bytes and is 7-bit; none starts with ".".
    ASSERT_TRUE(message.ends_with("\r\n"));
    for (std::size_t start = 0; start < message.size();) {
        const std::size_t end = message.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        const std::string line = message.substr(start, end - start);
        EXPECT_LE(line.size(), 78u);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
        EXPECT_FALSE(line.starts_with("."));
        for (char c : line) {
            EXPECT_LT(static_cast<unsigned char>(c), 0x80u) << line;
        }
        start = end + 2;
    }
}

TEST(MailMessage, NetworkTextAndAddressesCannotAddHeadersOrLines) {
    const std::vector<AlertRecord> alerts = {
        MakeAlert(1, AlertKind::Overtaken, "k", "1", "被超过：标题\r\n.\r\nBcc: x@evil.cn", 0),
        MakeAlert(2, AlertKind::Lost, "k", "2", ".开头的标题", 0),
    };
    const std::string message = BuildMailMessage(
        "a@x.cn\r\nBcc: y@evil.cn", "b@y.cn\nCc: z@evil.cn", alerts, 0, "x.cn\r\nX: 1");
    const test::MailParts parts = test::SplitMail(message);
    for (const char* name : {"Bcc", "Cc", "X"}) {
        EXPECT_EQ(parts.head.find(std::string("\r\n") + name + ":"), std::string::npos) << name;
    }
    EXPECT_NE(parts.head.find("@localhost>\r\n"), std::string::npos);
    EXPECT_EQ(test::Base64Decode(parts.body), "被超过：标题  .  Bcc: x@evil.cn\r\n.开头的标题\r\n");
}

TEST(MailMessage, ManyRecipientsFoldAtTheirCommas) {
    std::string setting;
    std::vector<std::string> addresses;
    for (int i = 0; i < 30; ++i) {
        addresses.push_back("recipient" + std::to_string(i) + "@example.com");
        setting += addresses.back() + ",";
    }
    const std::string head =
        test::SplitMail(BuildMailMessage("a@x.cn", setting, TwoAlerts(), 0, "x.cn")).head;
    std::string expected;
    for (const std::string& address : addresses) {
        expected += (expected.empty() ? "" : ", ") + address;
    }
    // Unfolding keeps the fold's space: "a,\r\n b" reads "a, b".
    EXPECT_EQ(test::HeaderValue(head, "To"), expected);
    for (std::size_t start = 0; start < head.size();) {
        const std::size_t end = head.find("\r\n", start);
        EXPECT_LE(end - start, 78u);
        start = end + 2;
    }
}

TEST(MailMessage, MessageIdsOfOneSecondDifferByTheirAlerts) {
    auto id = [](const std::vector<AlertRecord>& alerts) {
        return test::HeaderValue(
            test::SplitMail(BuildMailMessage("a@x.cn", "b@y.cn", alerts, 5, "x.cn")).head,
            "Message-ID");
    };
    const std::vector<AlertRecord> two = TwoAlerts();
    EXPECT_EQ(id(two), id(two));
    EXPECT_NE(id(two), id({two[0]}));
    EXPECT_NE(id({two[0]}), id({two[1]}));
}

}  // namespace
}  // namespace quillet
