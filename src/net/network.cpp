/*
 * Keeps a per-thread pointer to the job's Network; UseThreadNetwork copies its session and
 * settings into a request, or nulls both when none is set.
 */
#include "net/network.h"

#include "net/http_transfer.h"

namespace quillet::net {

namespace {
thread_local const Network* threadNetwork = nullptr;
}

void SetThreadNetwork(const Network* network) {
    threadNetwork = network;
}

const Network* ThreadNetwork() {
    return threadNetwork;
}

// Saving the previous pointer lets nested scopes unwind back in order.
ScopedThreadNetwork::ScopedThreadNetwork(const Network* network) : before_(threadNetwork) {
    threadNetwork = network;
}

ScopedThreadNetwork::~ScopedThreadNetwork() {
    threadNetwork = before_;
}

void UseThreadNetwork(TransferRequest& request) {
    const Network* network = threadNetwork;
    request.session = network != nullptr ? network->session.get() : nullptr;
    request.settings = network != nullptr ? network->settings.get() : nullptr;
}

}  // namespace quillet::net
