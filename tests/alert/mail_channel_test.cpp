// The mail channel against a real SMTP server on loopback (aiosmtpd) that presents the fake
// marketplace's certificate: the bytes it receives, and every way a delivery fails.

#include "alert/mail_channel.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "alert/mail_message.h"
#include "alert_test_data.h"
#include "marketplace.h"
#include "net/stop_token.h"
#include "smtp_server.h"

namespace quillet {
namespace {

using test::SmtpServer;
using test::TwoAlerts;

constexpr const char* kUser = "alerts@example.com";
constexpr const char* kPassword = "s3cret-密码";
constexpr std::int64_t kNow = 1735689600;

class MailChannelTest : public ::testing::Test {
protected:
    MailChannelTest() { market_.trustCertificate(); }

    std::unique_ptr<SmtpServer> startServer(SmtpServer::Mode mode) {
        auto server = std::make_unique<SmtpServer>(mode, market_->certificatePem(),
                                                   market_->privateKeyPem(), kUser, kPassword);
        EXPECT_GT(server->port(), 0);
        return server;
    }

    static AlertSettings settingsFor(const std::string& scheme, int port) {
        AlertSettings settings;
        settings.smtp = scheme + "://localhost:" + std::to_string(port);
        settings.smtpUser = kUser;
        settings.smtpPassword = kPassword;
        settings.mailTo = "boss@example.com，ops@example.org";
        return settings;
    }

    static DeliveryResult send(const AlertSettings& settings) {
        return MailChannel(settings, [] { return kNow; }).send(TwoAlerts());
    }

    // The fake marketplace is here only for its certificate, which the program trusts through
    // QUILLET_CA_FILE as it does in the demo.
    test::Marketplace market_;
};

TEST_F(MailChannelTest, StartTlsDeliversTheMessageByteForByte) {
    const auto server = startServer(SmtpServer::Mode::StartTls);
    ASSERT_GT(server->port(), 0);
    const AlertSettings settings = settingsFor("smtp", server->port());
    const DeliveryResult result = send(settings);
    ASSERT_TRUE(result.sent) << result.reason;

    const std::vector<test::ReceivedMail> mails = server->messages();
    ASSERT_EQ(mails.size(), 1u);
    const test::ReceivedMail& mail = mails[0];
    EXPECT_TRUE(mail.encrypted);
    EXPECT_EQ(mail.login, kUser);
    EXPECT_EQ(mail.mailFrom, kUser);  // no mail-from: the SMTP user sends
    EXPECT_EQ(mail.rcptTos, (std::vector<std::string>{"boss@example.com", "ops@example.org"}));
    EXPECT_EQ(mail.bytes,
              BuildMailMessage(kUser, settings.mailTo, TwoAlerts(), kNow, "example.com"));

    // Read back as a mail reader would.
    const test::MailParts parts = test::SplitMail(mail.bytes);
    EXPECT_EQ(test::HeaderValue(parts.head, "Date"), "Wed, 01 Jan 2025 00:00:00 +0000");
    EXPECT_EQ(test::HeaderValue(parts.head, "From"), kUser);
    EXPECT_EQ(test::HeaderValue(parts.head, "To"), "boss@example.com, ops@example.org");
    EXPECT_EQ(test::HeaderValue(parts.head, "Content-Type"), "text/plain; charset=UTF-8");
    std::string subject;
    for (const std::string& word : test::DecodeWords(test::HeaderValue(parts.head, "Subject"))) {
        subject += word;
    }
    EXPECT_EQ(subject, "Quillet 排名提醒（2条）");
    EXPECT_EQ(test::Base64Decode(parts.body),
              "连衣裙 · 520000000101 排名下降：第12名 → 第19名（↓7）\r\n"
              "连衣裙 · 520000000101 被超过：夏季新款（某某旗舰店）等2个商品\r\n");
}

TEST_F(MailChannelTest, MailFromSendsInPlaceOfTheUser) {
    const auto server = startServer(SmtpServer::Mode::StartTls);
    ASSERT_GT(server->port(), 0);
    AlertSettings settings = settingsFor("smtp", server->port());
    settings.mailFrom = "rank-robot@shop.example.cn";
    ASSERT_TRUE(send(settings).sent);
    const std::vector<test::ReceivedMail> mails = server->messages();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].mailFrom, "rank-robot@shop.example.cn");
    EXPECT_EQ(mails[0].login, kUser);
    const test::MailParts parts = test::SplitMail(mails[0].bytes);
    EXPECT_EQ(test::HeaderValue(parts.head, "From"), "rank-robot@shop.example.cn");
    EXPECT_TRUE(test::HeaderValue(parts.head, "Message-ID").ends_with("@shop.example.cn>"));
}

TEST_F(MailChannelTest, ImplicitTlsOnSmtps) {
    const auto server = startServer(SmtpServer::Mode::Smtps);
    ASSERT_GT(server->port(), 0);
    // The scheme in any letter case, as libcurl reads it.
    const DeliveryResult result = send(settingsFor("SMTPS", server->port()));
    ASSERT_TRUE(result.sent) << result.reason;
    const std::vector<test::ReceivedMail> mails = server->messages();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_TRUE(mails[0].encrypted);
    EXPECT_EQ(mails[0].login, kUser);
}

TEST_F(MailChannelTest, ServerWithoutStartTlsGetsNothing) {
    const auto server = startServer(SmtpServer::Mode::Plain);
    ASSERT_GT(server->port(), 0);
    const DeliveryResult result = send(settingsFor("smtp", server->port()));
    EXPECT_FALSE(result.sent);
    EXPECT_EQ(result.reason, "邮件服务器不支持STARTTLS加密，未发送");
    EXPECT_TRUE(server->messages().empty());
}

TEST_F(MailChannelTest, WrongLoginIsRefusedAndThePasswordNeverQuoted) {
    for (const SmtpServer::Mode mode : {SmtpServer::Mode::StartTls, SmtpServer::Mode::Smtps}) {
        const bool smtps = mode == SmtpServer::Mode::Smtps;
        SCOPED_TRACE(smtps ? "smtps" : "smtp");
        const auto server = startServer(mode);
        ASSERT_GT(server->port(), 0);
        AlertSettings wrongPassword = settingsFor(smtps ? "smtps" : "smtp", server->port());
        wrongPassword.smtpPassword = "wrong-密码";
        AlertSettings wrongUser = settingsFor(smtps ? "smtps" : "smtp", server->port());
        wrongUser.smtpUser = "someone@example.com";
        for (const AlertSettings& settings : {wrongPassword, wrongUser}) {
            const DeliveryResult result = send(settings);
            EXPECT_FALSE(result.sent);
            EXPECT_EQ(result.reason, "邮箱账号或密码被拒绝（535）");
            EXPECT_EQ(result.reason.find(settings.smtpPassword), std::string::npos);
        }
        EXPECT_TRUE(server->messages().empty());
    }
}

TEST_F(MailChannelTest, CertificatesAreCheckedOnBothSchemes) {
    const auto startTls = startServer(SmtpServer::Mode::StartTls);
    const auto smtps = startServer(SmtpServer::Mode::Smtps);
    ASSERT_GT(startTls->port(), 0);
    ASSERT_GT(smtps->port(), 0);
    ::unsetenv("QUILLET_CA_FILE");
    EXPECT_EQ(send(settingsFor("smtp", startTls->port())).reason, "邮件服务器的证书验证失败");
    EXPECT_EQ(send(settingsFor("smtps", smtps->port())).reason, "邮件服务器的证书验证失败");
    // The certificate names localhost and 127.0.0.1, not another host on loopback.
    market_.trustCertificate();
    AlertSettings otherName = settingsFor("smtp", startTls->port());
    otherName.smtp = "smtp://mail.localhost:" + std::to_string(startTls->port());
    EXPECT_EQ(send(otherName).reason, "邮件服务器的证书验证失败");
    EXPECT_TRUE(startTls->messages().empty());
    EXPECT_TRUE(smtps->messages().empty());
}

TEST_F(MailChannelTest, ServerThatIsDownCannotBeReached) {
    int port = 0;
    {
        const auto server = startServer(SmtpServer::Mode::StartTls);
        port = server->port();
    }
    ASSERT_GT(port, 0);
    EXPECT_EQ(send(settingsFor("smtp", port)).reason, "连不上邮件服务器");
}

TEST_F(MailChannelTest, SettingsThatCannotWorkFailBeforeConnecting) {
    struct Row {
        const char* name;
        void (*change)(AlertSettings&);
        const char* reason;
    };
    const Row rows[] = {
        {"not an SMTP address", [](AlertSettings& s) { s.smtp = "http://localhost:25"; },
         "邮件服务器地址须以smtp://或smtps://开头"},
        {"no sender", [](AlertSettings& s) { s.smtpUser.clear(); }, "未设置发件人"},
        {"a user that is no address", [](AlertSettings& s) { s.smtpUser = "alerts"; },
         "发件人地址无效"},
        {"a sender line break", [](AlertSettings& s) { s.mailFrom = "a@x.cn\r\nRCPT TO:<e@x>"; },
         "发件人地址无效"},
        {"no recipient", [](AlertSettings& s) { s.mailTo = " ， "; }, "未设置收件人"},
        {"a named recipient", [](AlertSettings& s) { s.mailTo = "Boss <boss@example.com>"; },
         "收件人地址无效"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Port 9: nothing listens, so a try to connect would fail with another reason.
        AlertSettings settings = settingsFor("smtp", 9);
        row.change(settings);
        const DeliveryResult result = send(settings);
        EXPECT_FALSE(result.sent);
        EXPECT_EQ(result.reason, row.reason);
    }
}

// A server that takes the connection and never greets: a stop ends the wait at once.
TEST_F(MailChannelTest, StopEndsAStalledExchange) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);

    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop = true;
    });
    SetThreadStopFlag(&stop);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(send(settingsFor("smtp", port)), StopRequested);
    const auto took = std::chrono::steady_clock::now() - started;
    SetThreadStopFlag(nullptr);
    stopper.join();
    ::close(listener);
    EXPECT_LT(took, std::chrono::seconds(2));
}

}  // namespace
}  // namespace quillet
