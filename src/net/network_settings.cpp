/*
 * Keeps the settings under a mutex and mirrors the clamped interval in an atomic, so
 * awaitRequestSlot reads it without locking and only marketplace addresses wait on the shared
 * RequestPace.
 */
#include "net/network_settings.h"

#include <algorithm>
#include <chrono>

#include "net/marketplace_hosts.h"

namespace quillet::net {

namespace {

RequestPace::Sources paceSources(const std::atomic<double>& extraForTesting) {
    RequestPace::Sources sources = RequestPace::systemSources();
    // A test fraction of 0 or more replaces each random draw; the lambda refers to the member
    // atomic rather than copying it.
    sources.random = [random = std::move(sources.random), &extraForTesting] {
        const double fixed = extraForTesting.load(std::memory_order_relaxed);
        return fixed >= 0.0 ? fixed : random();
    };
    return sources;
}

}  // namespace

// extraForTesting_ is declared before pace_, so the atomic the pace's source refers to is built
// first.
SharedNetworkSettings::SharedNetworkSettings() : pace_(paceSources(extraForTesting_)) {}

void SharedNetworkSettings::set(NetworkSettings settings) {
    // Out-of-range values are pulled in: -5 becomes 0, 900000 becomes 600000.
    settings.requestIntervalMs = std::clamp(settings.requestIntervalMs, 0, kMaxRequestIntervalMs);
    std::lock_guard lock(mutex_);
    intervalMs_.store(settings.requestIntervalMs, std::memory_order_relaxed);
    settings_ = std::move(settings);
}

NetworkSettings SharedNetworkSettings::get() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

void SharedNetworkSettings::awaitRequestSlot(std::string_view url) {
    const int intervalMs = intervalMs_.load(std::memory_order_relaxed);
    if (intervalMs <= 0 || !IsMarketplaceUrl(url)) {
        return;
    }
    pace_.await(std::chrono::milliseconds(intervalMs));
}

void SharedNetworkSettings::setPaceExtraForTesting(double fraction) {
    extraForTesting_.store(fraction, std::memory_order_relaxed);
}

}  // namespace quillet::net
