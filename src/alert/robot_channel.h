#pragma once
// The group-chat robot channel: one POST of the digest to the webhook. It goes out directly,
// unpaced, without the marketplace session or the saved proxy, and with certificates checked.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "alert/alert.h"

namespace quillet {

class RobotChannel : public AlertChannel {
public:
    // Milliseconds since the epoch: the signing time of DingTalk and Feishu.
    using Clock = std::function<std::int64_t()>;

    // An empty clock reads the system's.
    RobotChannel(std::string webhook, std::string secret, Clock clock = {});

    AlertChannelId id() const override { return AlertChannelId::Robot; }
    // Sent only on the robot's own success answer. A failure's reason never holds the address,
    // its token or the secret. Throws StopRequested when the job is stopped meanwhile.
    DeliveryResult send(const std::vector<AlertRecord>& alerts) override;

private:
    std::string webhook_;
    std::string secret_;
    Clock clock_;
};

}  // namespace quillet
