#include "net/network_settings.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

#include "net/marketplace_hosts.h"
#include "net/request_pace.h"

namespace quillet::net {

namespace {

struct Shared {
    std::mutex mutex;
    NetworkSettings settings;
    // Read without the lock by every request, so that no pace costs nothing.
    std::atomic<int> intervalMs{0};
    std::atomic<double> extraForTesting{-1.0};
    RequestPace pace{paceSources(extraForTesting)};

    static RequestPace::Sources paceSources(const std::atomic<double>& extraForTesting) {
        RequestPace::Sources sources = RequestPace::SystemSources();
        sources.random = [random = std::move(sources.random), &extraForTesting] {
            const double fixed = extraForTesting.load(std::memory_order_relaxed);
            return fixed >= 0.0 ? fixed : random();
        };
        return sources;
    }
};

Shared& shared() {
    static Shared instance;
    return instance;
}

}  // namespace

void SetNetworkSettings(NetworkSettings settings) {
    settings.requestIntervalMs = std::clamp(settings.requestIntervalMs, 0, kMaxRequestIntervalMs);
    Shared& s = shared();
    std::lock_guard lock(s.mutex);
    s.intervalMs.store(settings.requestIntervalMs, std::memory_order_relaxed);
    s.settings = std::move(settings);
}

NetworkSettings CurrentNetworkSettings() {
    Shared& s = shared();
    std::lock_guard lock(s.mutex);
    return s.settings;
}

void AwaitRequestSlot(std::string_view url) {
    Shared& s = shared();
    const int intervalMs = s.intervalMs.load(std::memory_order_relaxed);
    if (intervalMs <= 0 || !IsMarketplaceUrl(url)) {
        return;
    }
    s.pace.await(std::chrono::milliseconds(intervalMs));
}

void SetPaceExtraForTesting(double fraction) {
    shared().extraForTesting.store(fraction, std::memory_order_relaxed);
}

}  // namespace quillet::net
