// The pace over real connections: requests to the marketplace from several threads reach the
// fake marketplace one at a time, while other hosts are never held back.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <latch>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "marketplace.h"
#include "net/marketplace_hosts.h"
#include "net/network.h"
#include "net/web_access.h"

namespace quillet {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Each thread makes its requests on the test's network, as a job's threads do on the program's.
class PaceOverHttp : public ::testing::Test {
protected:
    // The times requests of an endpoint reach the server.
    void recordArrivals(const std::string& endpoint, std::vector<Clock::time_point>& arrivals,
                        const std::string& body) {
        market_->setHandler(endpoint, [this, &arrivals, body](const fake::LoggedRequest&) {
            std::lock_guard lock(mutex_);
            arrivals.push_back(Clock::now());
            return std::optional<fake::Answer>(fake::Answer{200, "text/plain", body, {}});
        });
    }

    test::Marketplace market_;
    std::mutex mutex_;
    net::Network network_{nullptr, std::make_shared<net::SharedNetworkSettings>()};
};

TEST_F(PaceOverHttp, MarketplaceRequestsOfFourThreadsStartTheIntervalApart) {
    // A fixed extra of a quarter of the interval, so that the gaps at the server stay above
    // the interval whatever the connections' own delays.
    network_.settings->setPaceExtraForTesting(0.5);
    std::vector<Clock::time_point> searches, pictures;
    recordArrivals(fake::kMobileSearch, searches, "search");
    recordArrivals(fake::kPictures, pictures, "picture");
    const std::string searchUrl = market_->baseUrl(fake::kMobileSearch) + "/h5/search?q=1";
    const std::string pictureUrl = "http://" + market_->host(fake::kPictures) + ":" +
                                   std::to_string(market_->port()) + "/a.jpg";
    ASSERT_TRUE(IsMarketplaceUrl(searchUrl));
    ASSERT_FALSE(IsMarketplaceUrl(pictureUrl));
    // The server's first answer costs it more than the others (far more under a sanitizer);
    // paid here, it cannot shorten the first gap below.
    ASSERT_EQ(WebAccessDirect(searchUrl), "search");
    {
        std::lock_guard lock(mutex_);
        searches.clear();
    }
    network_.settings->set({std::nullopt, 800});

    std::latch ready(4);
    std::vector<std::thread> threads;
    std::atomic<int> answered{0};
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            const net::ScopedThreadNetwork network(&network_);
            ready.arrive_and_wait();
            if (WebAccessDirect(searchUrl) == "search") {
                ++answered;
            }
        });
    }
    // A picture asked for once the paced requests are under way is fetched at once.
    std::optional<Clock::time_point> pictureDone;
    threads.emplace_back([&] {
        const net::ScopedThreadNetwork network(&network_);
        if (market_->waitForRequests(fake::kMobileSearch, 1, 30s) &&
            DownloadBytes(pictureUrl) == "picture") {
            pictureDone = Clock::now();
        }
    });
    for (std::thread& thread : threads) {
        thread.join();
    }

    EXPECT_EQ(answered, 4);
    std::unique_lock lock(mutex_);
    ASSERT_EQ(searches.size(), 4u);
    std::sort(searches.begin(), searches.end());
    std::string list;
    for (Clock::time_point arrival : searches) {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(arrival - searches[0]);
        list += (list.empty() ? "" : ", ") + std::to_string(ms.count());
    }
    std::printf("marketplace request starts at the server (ms from the first): %s\n", list.c_str());
    for (std::size_t i = 1; i < searches.size(); ++i) {
        EXPECT_GE(searches[i] - searches[i - 1], 800ms) << list;
    }
    ASSERT_TRUE(pictureDone.has_value());
    EXPECT_LT(*pictureDone, searches[3]);
}

TEST_F(PaceOverHttp, AStopEndsARequestWaitingForItsTurn) {
    std::vector<Clock::time_point> searches;
    recordArrivals(fake::kMobileSearch, searches, "search");
    const std::string searchUrl = market_->baseUrl(fake::kMobileSearch) + "/h5/search?q=2";
    network_.settings->set({std::nullopt, net::kMaxRequestIntervalMs});

    // Of two requests ten minutes apart at least the second waits, whatever came before.
    std::atomic<bool> stop{false};
    std::atomic<int> stopped{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&] {
            const net::ScopedThreadNetwork network(&network_);
            SetThreadStopFlag(&stop);
            try {
                WebAccessDirect(searchUrl);
            } catch (const StopRequested&) {
                ++stopped;
            }
            SetThreadStopFlag(nullptr);
        });
    }
    std::this_thread::sleep_for(300ms);
    const Clock::time_point stopAt = Clock::now();
    stop = true;
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::printf(
        "both requests ended %lld ms after the stop\n",
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stopAt).count()));
    EXPECT_GE(stopped, 1);
    std::lock_guard lock(mutex_);
    EXPECT_EQ(searches.size() + static_cast<std::size_t>(stopped.load()), 2u);
}

}  // namespace
}  // namespace quillet
