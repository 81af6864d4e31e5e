#pragma once
// What the network layer's libcurl transfers share, HTTP and mail alike: libcurl's global start
// and the certificates a verifying transfer trusts (the system's, and those of the PEM file named
// by the environment variable QUILLET_CA_FILE). Internal to the network layer.

#include <curl/curl.h>

#include <memory>
#include <string>

namespace quillet::net {

// Starts libcurl once for the process; false when it could not be started.
bool CurlGlobalReady();

struct Trust {
    std::string caFile;                         // for CURLOPT_CAINFO when not empty
    std::shared_ptr<const std::string> bundle;  // for CURLOPT_CAINFO_BLOB when set
};

// What a verifying transfer on this easy handle trusts now (the handle only names libcurl's
// built-in bundle).
Trust TrustFor(CURL* easy);

// Sets the server certificates a verifying transfer on this handle trusts; the first option
// libcurl refused, or CURLE_OK.
CURLcode TrustServerCertificates(CURL* easy);

}  // namespace quillet::net
