#pragma once
// The fake marketplace on loopback with every endpoint of the program pointed at it, for as long
// as the fixture lives. Every test that talks to the network starts its server through this one
// class, so they all reach it the same way the program does: through QUILLET_ENDPOINTS.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fake-marketplace/fake_marketplace.h"

namespace quillet::test {

class Marketplace {
public:
    explicit Marketplace(fake::Options options = {});
    ~Marketplace();
    Marketplace(const Marketplace&) = delete;
    Marketplace& operator=(const Marketplace&) = delete;

    // The endpoints as live: https wherever the marketplace speaks it.
    static fake::Options https();

    fake::FakeMarketplace& server() { return *server_; }
    fake::FakeMarketplace* operator->() { return server_.get(); }
    const fake::FakeMarketplace* operator->() const { return server_.get(); }

    // Every request of that endpoint is answered with this body, as the endpoint sends it.
    void answerWith(const std::string& endpoint, const std::string& body,
                    const std::string& contentType = "text/javascript;charset=UTF-8");
    // Has the program trust the server's own certificate (QUILLET_CA_FILE), as the demo does.
    void trustCertificate();
    // Points one endpoint elsewhere (or nowhere, with an empty value) from now on.
    void setEndpoint(const std::string& key, const std::string& value);
    // Stops the server; the endpoints still name its port, where nothing listens any more.
    void stop();

    // The requests of one endpoint made with one method ("POST": the lookup service's forms).
    std::vector<fake::LoggedRequest> requests(const std::string& endpoint,
                                              const std::string& method) const;
    // The shop's item of that id, given a title of the test's own (so its picture folder is the
    // test's own) and that many main and detail pictures.
    fake::Item pictureItem(const std::string& id, const std::string& title, int mainPictures,
                           int detailPictures);

private:
    void writeEndpoints();

    std::unique_ptr<fake::FakeMarketplace> server_;
    std::string endpointsText_;
    std::filesystem::path folder_;
    std::string overrides_;
};

}  // namespace quillet::test
