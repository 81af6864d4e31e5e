/*
 * Turns the alert settings into the channel objects for one run or test. The returned list owns
 * them, and the order is fixed: desktop, robot, mail.
 */
#include "app/alert_channels.h"

#include "alert/mail_channel.h"
#include "alert/robot_channel.h"
#include "notify/desktop_channel.h"

namespace quillet {

AlertChannels MakeAlertChannels(const AlertSettings& settings) {
    AlertChannels channels;
    if (settings.desktop) {
        // The notification shows the icon installed under the application id.
        channels.push_back(std::make_unique<DesktopChannel>(QUILLET_APP_ID));
    }
    if (!settings.webhook.empty()) {
        channels.push_back(
            std::make_unique<RobotChannel>(settings.webhook, settings.webhookSecret));
    }
    // Mail needs both a server and recipients; either one alone makes no mail channel.
    if (!settings.smtp.empty() && !settings.mailTo.empty()) {
        channels.push_back(std::make_unique<MailChannel>(settings));
    }
    return channels;
}

}  // namespace quillet
