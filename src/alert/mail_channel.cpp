/*
 * Sends a batch of alert records as one mail through net::SendSmtp. The constructor copies the
 * mail settings, using the SMTP user as sender when no sender is set and the system clock when
 * none is given. send checks the server's scheme, the sender and every recipient locally before
 * any connection, builds the message with BuildMailMessage, and turns the transfer's SmtpError
 * into a short Chinese reason.
 */
#include "alert/mail_channel.h"

#include <chrono>

#include "alert/mail_message.h"
#include "net/smtp_transfer.h"

namespace quillet {

namespace {

// Both limits are in milliseconds: 10 s to connect and 60 s for the whole transfer.
constexpr long kConnectTimeoutMs = 10000;
constexpr long kTotalTimeoutMs = 60000;

// The server's reply code is added in full-width parentheses only when it is positive, e.g. Login
// with 535 gives "邮箱账号或密码被拒绝（535）".
std::string withReplyCode(std::string reason, long replyCode) {
    if (replyCode > 0) {
        reason += "（";
        reason += std::to_string(replyCode);
        reason += "）";
    }
    return reason;
}

std::string smtpReason(const net::SmtpResult& result) {
    using E = net::SmtpError;
    switch (result.error) {
        case E::None:
            return "";
        case E::Setup:
            return "邮件设置无效";
        case E::Connect:
            return "连不上邮件服务器";
        case E::NoStartTls:
            return "邮件服务器不支持STARTTLS加密，未发送";
        case E::Tls:
            return "与邮件服务器的加密连接失败";
        case E::Certificate:
            return "邮件服务器的证书验证失败";
        case E::Login:
            return withReplyCode("邮箱账号或密码被拒绝", result.replyCode);
        case E::Refused:
            return withReplyCode("邮件服务器拒收", result.replyCode);
        case E::TimedOut:
            return "邮件服务器超时未回答";
        case E::Broken:
            return "与邮件服务器的连接中断";
    }
    // Reached only for an error value the switch does not name.
    return "发送失败";
}

// The scheme in any letter case, as libcurl reads it.
bool isSmtpAddress(const std::string& url) {
    const std::size_t end = url.find("://");
    if (end == std::string::npos) {
        return false;
    }
    std::string scheme = url.substr(0, end + 3);
    for (char& c : scheme) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
    return scheme == "smtp://" || scheme == "smtps://";
}

}  // namespace

MailChannel::MailChannel(const AlertSettings& settings, Clock clock)
    : server_(settings.smtp),
      user_(settings.smtpUser),
      password_(settings.smtpPassword),
      from_(settings.mailFrom.empty() ? settings.smtpUser : settings.mailFrom),
      to_(settings.mailTo),
      clock_(std::move(clock)) {
    if (!clock_) {
        clock_ = [] {
            return std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                .count();
        };
    }
}

DeliveryResult MailChannel::send(const std::vector<AlertRecord>& alerts) {
    // An empty batch counts as delivered without contacting the server.
    if (alerts.empty()) {
        return DeliveryResult{true, ""};
    }
    if (!isSmtpAddress(server_)) {
        return DeliveryResult{false, "邮件服务器地址须以smtp://或smtps://开头"};
    }
    // Empty only when neither mailFrom nor the SMTP user is set.
    if (from_.empty()) {
        return DeliveryResult{false, "未设置发件人"};
    }
    if (!IsMailAddress(from_)) {
        return DeliveryResult{false, "发件人地址无效"};
    }
    // The recipients are split from the mailTo text, and the first address that fails
    // IsMailAddress stops the send.
    const std::vector<std::string> recipients = MailRecipients(to_);
    if (recipients.empty()) {
        return DeliveryResult{false, "未设置收件人"};
    }
    for (const std::string& address : recipients) {
        if (!IsMailAddress(address)) {
            return DeliveryResult{false, "收件人地址无效"};
        }
    }
    net::SmtpRequest request;
    request.url = server_;
    request.user = user_;
    request.password = password_;
    request.from = from_;
    request.to = recipients;
    request.message =
        BuildMailMessage(from_, to_, alerts, clock_(), from_.substr(from_.find('@') + 1));
    request.connectTimeoutMs = kConnectTimeoutMs;
    request.totalTimeoutMs = kTotalTimeoutMs;
    const net::SmtpResult result = net::SendSmtp(request);
    // smtpReason builds its text only from fixed phrases and the reply code, so the password never
    // appears in the reason.
    return result.sent() ? DeliveryResult{true, ""} : DeliveryResult{false, smtpReason(result)};
}

}  // namespace quillet
