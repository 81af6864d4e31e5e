#pragma once
// The channels the alert settings set, made for one run or one test.

#include "alert/alert_page.h"

namespace quillet {

// The desktop (when on), the group-chat robot (when an address is set) and the mail (when a
// server and a recipient are set), in that order.
AlertChannels MakeAlertChannels(const AlertSettings& settings);

}  // namespace quillet
