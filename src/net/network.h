#pragma once
// The network a request goes out on: the logged-in session and the network settings in force.
// The program makes one; the job runner hands it to its jobs' threads as it hands them the stop
// flag, so the request operations, whose arguments are fixed, find it deep inside a feature.

#include <memory>

#include "net/network_settings.h"
#include "net/session.h"

namespace quillet::net {

struct TransferRequest;

struct Network {
    std::shared_ptr<MarketplaceSession> session;      // nullptr: no session
    std::shared_ptr<SharedNetworkSettings> settings;  // nullptr: direct, no pace
};

// The network of the job running on the calling thread; nullptr (the default): requests go out
// direct, without a session and without a pace. The caller keeps the network alive while set.
void SetThreadNetwork(const Network* network);
const Network* ThreadNetwork();

// Sets the calling thread's network for its own lifetime, then restores the one before.
class ScopedThreadNetwork {
public:
    explicit ScopedThreadNetwork(const Network* network);
    ~ScopedThreadNetwork();
    ScopedThreadNetwork(const ScopedThreadNetwork&) = delete;
    ScopedThreadNetwork& operator=(const ScopedThreadNetwork&) = delete;

private:
    const Network* before_;
};

// Gives the request the calling thread's session and settings (none without a network).
void UseThreadNetwork(TransferRequest& request);

}  // namespace quillet::net
