#pragma once
// The network settings: a saved proxy for every request that names none of its own, and a pace
// for the requests to the marketplace. The program holds one SharedNetworkSettings that the
// settings page sets and every request reads, so a change counts from the next request on.

#include <atomic>
#include <mutex>
#include <optional>
#include <string_view>

#include "net/proxy_setting.h"
#include "net/request_pace.h"

namespace quillet::net {

inline constexpr int kMaxRequestIntervalMs = 600000;

struct NetworkSettings {
    std::optional<ProxySetting> proxy;  // empty: a direct connection
    // The least time between the starts of two marketplace requests (a random extra of up to
    // half of it comes on top); 0: no pace. Kept within 0..kMaxRequestIntervalMs.
    int requestIntervalMs = 0;
};

// The settings in force and the pace they set, shared by every thread that makes requests.
// Thread-safe; a change takes effect for the next request.
class SharedNetworkSettings {
public:
    SharedNetworkSettings();
    SharedNetworkSettings(const SharedNetworkSettings&) = delete;
    SharedNetworkSettings& operator=(const SharedNetworkSettings&) = delete;

    void set(NetworkSettings settings);
    NetworkSettings get() const;

    // Waits until a request to the address may start: at once for hosts other than the
    // marketplace's and while no pace is set. Throws StopRequested when the calling thread's
    // job is asked to stop meanwhile.
    void awaitRequestSlot(std::string_view url);

    // Test hook: the extra of every wait is this fraction (0..1) of half the interval instead
    // of a random one, so that a test over real connections knows the least gap; below 0
    // restores the random extra.
    void setPaceExtraForTesting(double fraction);

private:
    mutable std::mutex mutex_;
    NetworkSettings settings_;
    // Read without the lock by every request, so that no pace costs nothing.
    std::atomic<int> intervalMs_{0};
    std::atomic<double> extraForTesting_{-1.0};
    RequestPace pace_;
};

}  // namespace quillet::net
