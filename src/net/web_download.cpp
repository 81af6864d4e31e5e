/*
 * Fetches an address's body with a bare GET on the calling job's network settings, keeping it only
 * for a 2xx answer.
 */
#include "net/http_transfer.h"
#include "net/network.h"
#include "net/web_access.h"

namespace quillet {

Bytes DownloadBytes(std::string_view url) {
    AssertNotWindowThread();
    ThrowIfStopRequested();
    net::TransferRequest request;
    request.url = net::EscapeSpaces(url);
    if (!net::IsHttpUrl(request.url)) {
        return {};
    }
    request.verb = "GET";
    net::UseThreadNetwork(request);  // the calling job's session, proxy and pace
    request.headerLines = {"Accept: */*"};
    request.connectTimeoutMs = 30000;
    request.idleTimeoutMs = 30000;
    // Three phases of 30 s each give the whole exchange a 90 s ceiling.
    request.totalTimeoutMs = 3 * 30000;  // connecting, sending and receiving together
    net::TransferResult answer = net::PerformTransfer(request);
    // A body that came with a 404 or 500 is dropped like a transport failure.
    if (answer.error != net::TransferError::None || answer.status < 200 || answer.status > 299) {
        return {};
    }
    return std::move(answer.body);
}

}  // namespace quillet
