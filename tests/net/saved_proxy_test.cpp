// The saved proxy carries every request that names none of its own, through real proxies:
// tinyproxy (HTTP, Basic credentials) and microsocks (SOCKS5, user/password).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "net/http_transfer.h"
#include "net/network.h"
#include "net/web_access.h"
#include "net_test_util.h"
#include "proxy_process.h"

namespace quillet {
namespace {

using net::ProxySetting;
using testing::HttpAnswer;
using testing::ProxyProcess;
using testing::RawServer;

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// Every way a feature makes a request: the picture download and the three operations.
struct EntryPoint {
    const char* name;
    std::function<Bytes(const std::string&)> fetch;
};
const EntryPoint kEntryPoints[] = {
    {"DownloadBytes", [](const std::string& url) { return DownloadBytes(url); }},
    {"WebAccessObject", [](const std::string& url) { return WebAccessObject(url); }},
    {"WebAccessInet", [](const std::string& url) { return WebAccessInet(url); }},
    {"WebAccessDirect", [](const std::string& url) { return WebAccessDirect(url); }},
};

// The test thread makes its requests on a network of its own, as a job does on the program's.
class SavedProxy : public ::testing::Test {
protected:
    void Save(ProxySetting proxy) { network_.settings->set({std::move(proxy), 0}); }

    // A transfer given the settings as its argument.
    net::TransferResult Get(const std::string& url) {
        net::TransferRequest request;
        request.url = url;
        request.verb = "GET";
        request.connectTimeoutMs = 10000;
        request.totalTimeoutMs = 20000;
        request.settings = network_.settings.get();
        return net::PerformTransfer(request);
    }

    RawServer server_{RawServer::reply(HttpAnswer("200 OK", "", "through the proxy"))};
    net::Network network_{nullptr, std::make_shared<net::SharedNetworkSettings>()};

private:
    net::ScopedThreadNetwork onThisThread_{&network_};
};

TEST_F(SavedProxy, TinyproxyCarriesEveryEntryPoint) {
    ProxyProcess proxy("tinyproxy");
    ASSERT_TRUE(testing::StartTinyproxy(proxy, "user", "password"));
    Save({"http", "127.0.0.1", proxy.port(), "user", "password"});

    for (const EntryPoint& entry : kEntryPoints) {
        SCOPED_TRACE(entry.name);
        const std::string path = std::string("/") + entry.name;
        EXPECT_EQ(entry.fetch(server_.url(path)), "through the proxy");
        ASSERT_FALSE(server_.requests().empty());
        const testing::RecordedRequest arrived = server_.requests().back();
        EXPECT_EQ(arrived.requestLine(), "GET " + path + " HTTP/1.1");
        EXPECT_NE(arrived.header("Via").find(testing::kViaName), std::string::npos) << arrived.head;
        EXPECT_FALSE(arrived.hasHeader("Proxy-Authorization"));
        EXPECT_EQ(Count(testing::TinyproxyLog(proxy), ": GET " + server_.url(path) + " HTTP/1.1"),
                  1u)
            << testing::TinyproxyLog(proxy);
    }
    EXPECT_EQ(server_.requests().size(), 4u);
}

TEST_F(SavedProxy, TinyproxyTunnelsHttpsWithTheCredentials) {
    RawServer secure(RawServer::reply(HttpAnswer("200 OK", "", "tunnelled")), /*tls=*/true);
    ProxyProcess proxy("tinyproxy");
    ASSERT_TRUE(testing::StartTinyproxy(proxy, "user", "password"));
    Save({"http", "127.0.0.1", proxy.port(), "user", "password"});
    // The object request takes any certificate; the point is the tunnel.
    EXPECT_EQ(WebAccessObject(secure.url("/secure")), "tunnelled");
    ASSERT_EQ(secure.requests().size(), 1u);
    EXPECT_EQ(secure.requests()[0].requestLine(), "GET /secure HTTP/1.1");
    EXPECT_NE(testing::TinyproxyLog(proxy).find(
                  ": CONNECT 127.0.0.1:" + std::to_string(secure.port()) + " HTTP/1.1"),
              std::string::npos)
        << testing::TinyproxyLog(proxy);
}

TEST_F(SavedProxy, MicrosocksCarriesEveryEntryPoint) {
    ProxyProcess proxy("microsocks");
    ASSERT_TRUE(testing::StartMicrosocks(proxy, "user", "password"));
    Save({"socks5", "127.0.0.1", proxy.port(), "user", "password"});

    for (const EntryPoint& entry : kEntryPoints) {
        SCOPED_TRACE(entry.name);
        const std::string path = std::string("/") + entry.name;
        EXPECT_EQ(entry.fetch(server_.url(path)), "through the proxy");
        ASSERT_FALSE(server_.requests().empty());
        EXPECT_EQ(server_.requests().back().requestLine(), "GET " + path + " HTTP/1.1");
        EXPECT_FALSE(server_.requests().back().hasHeader("Via"));
    }
    EXPECT_EQ(server_.requests().size(), 4u);
    // One connection per entry point: each request ran on the test thread and the server
    // closes after every answer.
    EXPECT_EQ(Count(proxy.output(), ": connected to 127.0.0.1:" + std::to_string(server_.port())),
              4u)
        << proxy.output();
}

// With socks5h the proxy is handed the name and resolves it itself; with socks5 libcurl
// resolves it and hands over the address. (The proxy resolves names with the system's
// resolver, which here knows "localhost" but not the fake marketplace's *.localhost names: over
// socks5h those fail like an unknown host; over socks5 libcurl resolves them to loopback.)
TEST_F(SavedProxy, Socks5hLeavesTheNameToTheProxy) {
    ProxyProcess proxy("microsocks");
    ASSERT_TRUE(testing::StartMicrosocks(proxy, "user", "password"));
    const std::string port = std::to_string(server_.port());

    Save({"socks5h", "127.0.0.1", proxy.port(), "user", "password"});
    EXPECT_EQ(Get("http://localhost:" + port + "/h").body, "through the proxy");
    EXPECT_NE(proxy.output().find(": connected to localhost:" + port), std::string::npos)
        << proxy.output();

    Save({"socks5", "127.0.0.1", proxy.port(), "user", "password"});
    EXPECT_EQ(Get("http://127.0.0.1:" + port + "/l").body, "through the proxy");
    EXPECT_NE(proxy.output().find(": connected to 127.0.0.1:" + port), std::string::npos)
        << proxy.output();
    EXPECT_EQ(Count(proxy.output(), ": connected to "), 2u) << proxy.output();
}

TEST_F(SavedProxy, WrongCredentialsGetNoFurtherThanTheProxy) {
    ProxyProcess http("tinyproxy");
    ASSERT_TRUE(testing::StartTinyproxy(http, "user", "password"));
    ProxyProcess socks("microsocks");
    ASSERT_TRUE(testing::StartMicrosocks(socks, "user", "password"));

    // The HTTP proxy answers the request itself, refusing it (tinyproxy 1.11 says 401 where
    // 407 is meant); the picture download takes only a success.
    Save({"http", "127.0.0.1", http.port(), "user", "wrong"});
    const net::TransferResult refused = Get(server_.url("/a"));
    EXPECT_EQ(refused.error, net::TransferError::None);
    EXPECT_TRUE(refused.status == 401 || refused.status == 407) << refused.rawHeaders;
    EXPECT_EQ(DownloadBytes(server_.url("/b")), "");
    Save({"http", "127.0.0.1", http.port(), "", ""});
    EXPECT_TRUE(Get(server_.url("/c")).status == 401 || Get(server_.url("/c")).status == 407);

    // The SOCKS proxy ends the handshake: no connection, as with any network failure.
    Save({"socks5", "127.0.0.1", socks.port(), "user", "wrong"});
    EXPECT_EQ(Get(server_.url("/d")).error, net::TransferError::Connect);
    Save({"socks5", "127.0.0.1", socks.port(), "", ""});
    EXPECT_EQ(Get(server_.url("/e")).error, net::TransferError::Connect);

    EXPECT_TRUE(server_.requests().empty());
    EXPECT_EQ(socks.output().find("connected to"), std::string::npos) << socks.output();
}

TEST_F(SavedProxy, AProxyNobodyListensOnFailsLikeTheNetwork) {
    const int closed = testing::ClosedPort();
    for (const char* scheme : {"http", "https", "socks5", "socks5h"}) {
        SCOPED_TRACE(scheme);
        Save({scheme, "127.0.0.1", closed, "user", "password"});
        const net::TransferResult result = Get(server_.url("/x"));
        EXPECT_EQ(result.error, net::TransferError::Connect);
        EXPECT_EQ(DownloadBytes(server_.url("/y")), "");
        std::string statusText;
        WebAccessDirect(server_.url("/z"), {.statusText = &statusText});
        EXPECT_EQ(statusText, kDirectFailure703);
    }
    EXPECT_TRUE(server_.requests().empty());
}

// An https proxy: TLS to the proxy (its certificate checked against the trusted ones), then
// the absolute address with Basic credentials inside. A recording server stands in for it.
TEST_F(SavedProxy, AnHttpsProxyIsSpokenToOverTls) {
    RawServer proxy(RawServer::reply(HttpAnswer("200 OK", "", "from the https proxy")),
                    /*tls=*/true);
    const auto ca = std::filesystem::temp_directory_path() /
                    ("quillet-proxy-ca-" + std::to_string(::getpid()) + ".pem");
    std::ofstream(ca) << proxy.certificatePem();
    Save({"https", "localhost", proxy.port(), "u", "p"});

    // Not trusted yet: the handshake fails, as with a server's certificate.
    ::unsetenv("QUILLET_CA_FILE");
    EXPECT_EQ(Get("http://target.localhost/a").error, net::TransferError::Send);
    ::setenv("QUILLET_CA_FILE", ca.c_str(), 1);
    EXPECT_EQ(Get("http://target.localhost/b").body, "from the https proxy");
    ::unsetenv("QUILLET_CA_FILE");
    std::filesystem::remove(ca);

    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0].requestLine(), "GET http://target.localhost/b HTTP/1.1");
    EXPECT_EQ(proxy.requests()[0].header("Proxy-Authorization"), "Basic dTpw");
}

// A thread without a network (not a job's) goes direct, whatever a network elsewhere saved.
TEST_F(SavedProxy, AThreadWithoutANetworkGoesDirect) {
    ProxyProcess proxy("tinyproxy");
    ASSERT_TRUE(testing::StartTinyproxy(proxy, "user", "password"));
    Save({"http", "127.0.0.1", proxy.port(), "user", "password"});
    const net::ScopedThreadNetwork none(nullptr);
    for (const EntryPoint& entry : kEntryPoints) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(entry.fetch(server_.url("/direct")), "through the proxy");
        ASSERT_FALSE(server_.requests().empty());
        EXPECT_FALSE(server_.requests().back().hasHeader("Via")) << server_.requests().back().head;
    }
}

TEST_F(SavedProxy, ARequestsOwnProxyComesFirst) {
    ProxyProcess http("tinyproxy");
    ASSERT_TRUE(testing::StartTinyproxy(http, "user", "password"));
    ProxyProcess socks("microsocks");
    ASSERT_TRUE(testing::StartMicrosocks(socks, "user", "password"));
    Save({"socks5", "127.0.0.1", socks.port(), "user", "password"});

    EXPECT_EQ(
        WebAccessDirect(server_.url("/own"), {.proxy = "127.0.0.1:" + std::to_string(http.port()),
                                              .proxyUser = "user",
                                              .proxyPassword = "password"}),
        "through the proxy");
    ASSERT_EQ(server_.requests().size(), 1u);
    EXPECT_NE(server_.requests()[0].header("Via").find(testing::kViaName), std::string::npos);
    EXPECT_EQ(socks.output().find("connected to"), std::string::npos) << socks.output();
}

}  // namespace
}  // namespace quillet
