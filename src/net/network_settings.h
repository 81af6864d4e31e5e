#pragma once
// The network settings of the whole process: a saved proxy for every request that names none
// of its own, and a pace for the requests to the marketplace. The settings page sets them;
// PerformTransfer reads them at every request, so a change counts from the next request on.

#include <optional>
#include <string_view>

#include "net/proxy_setting.h"

namespace quillet::net {

inline constexpr int kMaxRequestIntervalMs = 600000;

struct NetworkSettings {
    std::optional<ProxySetting> proxy;  // empty: a direct connection
    // The least time between the starts of two marketplace requests (a random extra of up to
    // half of it comes on top); 0: no pace. Kept within 0..kMaxRequestIntervalMs.
    int requestIntervalMs = 0;
};

// Thread-safe; takes effect for the next request.
void SetNetworkSettings(NetworkSettings settings);
NetworkSettings CurrentNetworkSettings();

// Waits until a request to the address may start: at once for hosts other than the
// marketplace's and while no pace is set. Throws StopRequested when the calling thread's job
// is asked to stop meanwhile.
void AwaitRequestSlot(std::string_view url);

// Test hook: the extra of every wait is this fraction (0..1) of half the interval instead of a
// random one, so that a test over real connections knows the least gap; below 0 restores the
// random extra.
void SetPaceExtraForTesting(double fraction);

}  // namespace quillet::net
