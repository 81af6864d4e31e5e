/*
 * Runs a fake marketplace server for the fixture's life and makes the program reach it through an
 * endpoints file in a temporary folder. The constructor starts the server and writes the file.
 * setEndpoint appends overrides and rewrites the file, and trustCertificate puts the server's PEM
 * beside it. The destructor undoes this in order: environment, endpoint reload, server, then
 * folder.
 */
#include "marketplace.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>

#include "net/endpoints.h"

namespace quillet::test {

namespace {
// Numbers the fixtures within one process. Together with the process id, it gives each fixture its
// own folder, e.g. quillet-market-4321-2 for the second fixture in process 4321.
std::atomic<int> fixtures{0};
}

// server_ is declared before endpointsText_, so the server exists when its endpoint text is read.
Marketplace::Marketplace(fake::Options options)
    : server_(std::make_unique<fake::FakeMarketplace>(std::move(options))),
      endpointsText_(server_->endpointsFileText()) {
    folder_ = std::filesystem::temp_directory_path() /
              ("quillet-market-" + std::to_string(::getpid()) + "-" + std::to_string(++fixtures));
    std::filesystem::create_directories(folder_);
    writeEndpoints();
}

void Marketplace::writeEndpoints() {
    const auto file = folder_ / "endpoints.txt";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // variable is set and the endpoints are reloaded.
    std::ofstream(file) << endpointsText_ << overrides_;
    ::setenv("QUILLET_ENDPOINTS", file.c_str(), 1);
    ReloadEndpoints();
}

void Marketplace::trustCertificate() {
    const auto file = folder_ / "ca.pem";
    std::ofstream(file, std::ios::binary) << server_->certificatePem();
    ::setenv("QUILLET_CA_FILE", file.c_str(), 1);
}

void Marketplace::setEndpoint(const std::string& key, const std::string& value) {
    // A later line for a key replaces an earlier one.
    overrides_ += "\n" + key + "=" + value + "\n";
    writeEndpoints();
}

Marketplace::~Marketplace() {
    ::unsetenv("QUILLET_CA_FILE");
    ::unsetenv("QUILLET_ENDPOINTS");
    ReloadEndpoints();
    server_.reset();
    std::error_code ignored;
    // This uses an error code instead of an exception, so a failed removal cannot throw out of the
    // destructor.
    std::filesystem::remove_all(folder_, ignored);
}

fake::Options Marketplace::https() {
    fake::Options o;
    o.httpsEndpoints = true;
    return o;
}

void Marketplace::answerWith(const std::string& endpoint, const std::string& body,
                             const std::string& contentType) {
    server_->setHandler(endpoint, [body, contentType](const fake::LoggedRequest&) {
        return std::optional<fake::Answer>(fake::Answer{200, contentType, body, {}});
    });
}

void Marketplace::stop() {
    server_.reset();
}

std::vector<fake::LoggedRequest> Marketplace::requests(const std::string& endpoint,
                                                       const std::string& method) const {
    std::vector<fake::LoggedRequest> out;
    for (fake::LoggedRequest& r : server_->requests(endpoint)) {
        if (r.method == method) {
            out.push_back(std::move(r));
        }
    }
    return out;
}

fake::Item Marketplace::pictureItem(const std::string& id, const std::string& title,
                                    int mainPictures, int detailPictures) {
    // Starts from the server's own item, so the fields not set here keep the server's values.
    fake::Item it = server_->item(id);
    it.title = title;
    it.mainPictures = mainPictures;
    it.detailPictures = detailPictures;
    server_->setItem(it);
    return it;
}

}  // namespace quillet::test
