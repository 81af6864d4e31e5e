/*
 * Checks how a host is reduced to its domain and which addresses count as the marketplace. The
 * marketplace domains come from the hosts in the endpoint table, so they follow the defaults or an
 * override file after ReloadEndpoints.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "net/endpoints.h"
#include "net/marketplace_hosts.h"

namespace quillet {
namespace {

TEST(MarketplaceHosts, DomainOfHost) {
    const struct {
        const char* host;
        const char* domain;
    } cases[] = {
        {"s.m.taobao.com", "taobao.com"},
        {"Detail.TMALL.com", "tmall.com"},
        {"taobao.com", "taobao.com"},
        {"login.taobao.com.", "taobao.com"},
        {"s.m.taobao.localhost", "taobao.localhost"},
        {"localhost", "localhost"},
        {"127.0.0.1", "127.0.0.1"},
        {"::1", "::1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DomainOfHost(c.host), c.domain) << c.host;
    }
}

TEST(MarketplaceHosts, LiveDefaultsCoverBothMarketplacesOnly) {
    unsetenv("QUILLET_ENDPOINTS");
    ReloadEndpoints();
    // Only the host part decides. A marketplace host in the query, in the user-info before @ or in
    // the fragment does not count, and neither does a scheme other than http or https or an
    // address with no scheme.
    const struct {
        const char* url;
        bool marketplace;
    } cases[] = {
        {"https://s.m.taobao.com/h5?q=x", true},
        {"https://login.taobao.com/member/login.jhtml", true},
        {"https://rate.tmall.com/list_detail_rate.htm", true},
        {"http://WWW.TAOBAO.COM/", true},
        {"https://taobao.com:8443/", true},
        {"https://img.alicdn.com/bao/1.jpg", false},
        {"https://lookup.quillet.invalid/", false},
        // Look-alikes and tricks in the address's other parts.
        {"https://nottaobao.com/", false},
        {"https://taobao.com.evil.example/", false},
        {"https://evil.example/?next=https://s.taobao.com/", false},
        {"https://s.taobao.com@evil.example/", false},
        {"https://evil.example#@s.taobao.com", false},
        {"ftp://s.taobao.com/", false},
        {"s.taobao.com/search", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsMarketplaceUrl(c.url), c.marketplace) << c.url;
    }
}

TEST(MarketplaceHosts, FollowTheEndpointsFile) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("quillet_marketplace_" + std::to_string(::getpid()) + ".txt");
    {
        std::ofstream out(path);
        out << "mobile_search=https://s.m.taobao.localhost:4433\n"
               "tmall_item=https://detail.tmall.localhost:4433\n"
               "lookup_service=https://lookup.localhost:4433\n";
    }
    setenv("QUILLET_ENDPOINTS", path.c_str(), 1);
    ReloadEndpoints();
    // mobile_search makes taobao.localhost a marketplace domain and tmall_item adds
    // tmall.localhost, so rate.tmall.localhost matches although no key names it. The
    // lookup_service host reduces to localhost, which stays outside.
    EXPECT_TRUE(IsMarketplaceUrl("https://s.m.taobao.localhost:4433/h5"));
    EXPECT_TRUE(IsMarketplaceUrl("https://rate.tmall.localhost:4433/x"));
    EXPECT_FALSE(IsMarketplaceUrl("https://lookup.localhost:4433/"));
    EXPECT_FALSE(IsMarketplaceUrl("https://img.alicdn.localhost:4433/a.jpg"));
    // The live hosts are no longer the marketplace once the file moves every key away from
    // them, but keys the file leaves alone keep their live hosts.
    EXPECT_TRUE(IsMarketplaceUrl("https://suggest.taobao.com/"));
    unsetenv("QUILLET_ENDPOINTS");
    ReloadEndpoints();
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace quillet
