#pragma once
// The mail channel: one plain-text mail per digest over SMTP, encrypted (STARTTLS required on
// smtp://, TLS on smtps://) and logged in with the SMTP user and password.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "alert/alert.h"

namespace quillet {

class MailChannel : public AlertChannel {
public:
    // Seconds since the epoch: the mail's Date.
    using Clock = std::function<std::int64_t()>;

    // Takes the mail settings: smtp, smtpUser, smtpPassword, mailFrom (empty: the SMTP user)
    // and mailTo. An empty clock reads the system's.
    explicit MailChannel(const AlertSettings& settings, Clock clock = {});

    AlertChannelId id() const override { return AlertChannelId::Mail; }
    // Sent once the server accepted the message for every recipient. A failure's reason is a
    // short Chinese text and never holds the password. Throws StopRequested when the job is
    // stopped meanwhile.
    DeliveryResult send(const std::vector<AlertRecord>& alerts) override;

private:
    std::string server_;
    std::string user_;
    std::string password_;
    std::string from_;
    std::string to_;
    Clock clock_;
};

}  // namespace quillet
