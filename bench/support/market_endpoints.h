#pragma once
// Points every endpoint of the program at a fake marketplace for as long as the object lives:
// the endpoints file (and, when asked, the server's certificate for the requests that verify)
// lie in a temporary folder of their own, removed again at the end.

#include <filesystem>
#include <string>

#include "fake-marketplace/fake_marketplace.h"

namespace quillet::bench {

class MarketEndpoints {
public:
    MarketEndpoints(const fake::FakeMarketplace& market, const std::string& name,
                    bool trustCertificate = false);
    ~MarketEndpoints();
    MarketEndpoints(const MarketEndpoints&) = delete;
    MarketEndpoints& operator=(const MarketEndpoints&) = delete;

private:
    std::filesystem::path folder_;
};

}  // namespace quillet::bench
