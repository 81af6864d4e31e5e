/*
 * Writes a fake marketplace's endpoints file into a temporary folder unique to the name and
 * process id, adding its certificate when asked. It exports the file paths through the environment
 * and then reloads the endpoints.
 */
#include "market_endpoints.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "net/endpoints.h"

namespace quillet::bench {

MarketEndpoints::MarketEndpoints(const fake::FakeMarketplace& market, const std::string& name,
                                 bool trustCertificate)
    : folder_(std::filesystem::temp_directory_path() /
              ("quillet-" + name + "-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(folder_);
    market.writeEndpointsFile(folder_ / "endpoints.txt");
    setenv("QUILLET_ENDPOINTS", (folder_ / "endpoints.txt").c_str(), 1);
    if (trustCertificate) {
        std::ofstream(folder_ / "ca.pem") << market.certificatePem();
        setenv("QUILLET_CA_FILE", (folder_ / "ca.pem").c_str(), 1);
    }
    // This reload comes last, after every variable this constructor sets is in place.
    ReloadEndpoints();
}

MarketEndpoints::~MarketEndpoints() {
    std::error_code error;
    // The error_code overload reports a failure instead of throwing from a destructor.
    std::filesystem::remove_all(folder_, error);
}

}  // namespace quillet::bench
