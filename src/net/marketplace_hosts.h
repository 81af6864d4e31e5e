#pragma once
// Which hosts belong to the marketplace: those under the domains of the marketplace's endpoints.
// A logged-in session's cookies go only to them, and the request pace applies only to them;
// the lookup service, the update host and picture hosts elsewhere are not the marketplace.

#include <string>
#include <string_view>
#include <vector>

namespace quillet {

// The endpoint keys whose hosts are the marketplace's.
inline constexpr std::string_view kMarketplaceEndpointKeys[] = {
    "mobile_search",  "suggest",     "taobao_item", "tmall_item",
    "desktop_search", "taobao_rate", "tmall_rate",  "login"};

// The domain a host belongs to: its last two labels ("s.m.taobao.com" gives "taobao.com"), the
// host itself when it has fewer or is an address literal. Lower case.
std::string DomainOfHost(std::string_view host);

// The domains of the marketplace endpoints, as the endpoints table names them now; each once.
std::vector<std::string> MarketplaceDomains();

// Whether the host (any case, no port) is one of those domains or under one of them.
bool IsMarketplaceHost(std::string_view host);
// The same for an absolute http or https address; false for anything else.
bool IsMarketplaceUrl(std::string_view url);

}  // namespace quillet
