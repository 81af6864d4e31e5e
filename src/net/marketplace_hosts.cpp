/*
 * Decides whether a host or http(s) address belongs to the marketplace by cutting each marketplace
 * endpoint's host down to its last two labels, then matching against those domains and their
 * subdomains. MarketplaceDomains rebuilds the list from the endpoints table on every call, so
 * IsMarketplaceHost and IsMarketplaceUrl follow a changed endpoint at once.
 */
#include "net/marketplace_hosts.h"

#include <curl/curl.h>

#include <algorithm>

#include "net/endpoints.h"
#include "text/text_util.h"

namespace quillet {

namespace {

// Any colon or a leading bracket marks IPv6, and a host of only digits and dots (the empty one
// too) counts as IPv4; such hosts are never cut into labels.
bool isAddressLiteral(std::string_view host) {
    return host.find(':') != std::string_view::npos || host.starts_with('[') ||
           host.find_first_not_of("0123456789.") == std::string_view::npos;
}

// The host of an absolute http or https address, as libcurl reads it when it connects (user
// information, port, query and fragment apart); empty for anything else.
std::string httpHost(std::string_view url) {
    CURLU* parsed = curl_url();
    if (parsed == nullptr) {
        return {};
    }
    const std::string text(url);
    std::string host;
    char* scheme = nullptr;
    char* name = nullptr;
    // Any failing step, or a scheme other than http or https, leaves host empty.
    if (curl_url_set(parsed, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &name, 0) == CURLUE_OK) {
        const std::string_view s(scheme);
        if (s == "http" || s == "https") {
            host = AsciiLower(name);
        }
    }
    curl_free(scheme);
    curl_free(name);
    curl_url_cleanup(parsed);
    return host;
}

}  // namespace

std::string DomainOfHost(std::string_view host) {
    std::string lower = AsciiLower(host);
    while (lower.ends_with('.')) {
        lower.pop_back();  // the absolute form names the same host
    }
    if (isAddressLiteral(lower)) {
        return lower;
    }
    const std::size_t last = lower.rfind('.');
    if (last == std::string::npos || last == 0) {
        return lower;
    }
    // For "s.m.example.org", last is 11 and the dot before it is at 3, leaving "example.org"; a
    // two-label host finds no earlier dot and stays whole.
    const std::size_t before = lower.rfind('.', last - 1);
    return before == std::string::npos ? lower : lower.substr(before + 1);
}

std::vector<std::string> MarketplaceDomains() {
    std::vector<std::string> domains;
    for (std::string_view key : kMarketplaceEndpointKeys) {
        const std::string host = httpHost(Endpoint(key));
        if (host.empty()) {
            continue;
        }
        std::string domain = DomainOfHost(host);
        // Keys whose hosts share a domain add it once, in first-seen order.
        if (std::find(domains.begin(), domains.end(), domain) == domains.end()) {
            domains.push_back(std::move(domain));
        }
    }
    return domains;
}

bool IsMarketplaceHost(std::string_view host) {
    std::string lower = AsciiLower(host);
    while (lower.ends_with('.')) {
        lower.pop_back();
    }
    if (lower.empty()) {
        return false;
    }
    for (const std::string& domain : MarketplaceDomains()) {
        // The dot required before the domain keeps "eviltaobao.com" from matching "taobao.com",
        // and address literals match only exactly.
        if (lower == domain ||
            (lower.size() > domain.size() && lower.ends_with(domain) &&
             lower[lower.size() - domain.size() - 1] == '.' && !isAddressLiteral(lower))) {
            return true;
        }
    }
    return false;
}

bool IsMarketplaceUrl(std::string_view url) {
    const std::string host = httpHost(url);
    return !host.empty() && IsMarketplaceHost(host);
}

}  // namespace quillet
