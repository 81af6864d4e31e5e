/*
 * Checks DownloadBytes against loopback servers from net_test_util. It covers which statuses give
 * back a body and the exact request head it sends, with spaces percent-encoded. It also checks
 * that a redirect is followed, and that the malformed or non-http addresses listed send no request
 * at all. An https fetch succeeds only once QUILLET_CA_FILE names a file holding the server's own
 * certificate.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "net/web_access.h"
#include "net_test_util.h"

namespace quillet {
namespace {

using testing::HttpAnswer;
using testing::RawServer;

TEST(DownloadBytes, APlainGetThatKeepsOnlyTheBodyOfASuccess) {
    // Each row pairs a status line and body with what DownloadBytes must return: the body for the
    // 2xx statuses, an empty string for the 4xx and 5xx ones.
    struct Row {
        const char* status;
        const char* body;
        const char* expected;
    };
    const Row rows[] = {
        {"200 OK", "\xFF\xD8picture", "\xFF\xD8picture"},
        {"204 No Content", "", ""},
        {"404 Not Found", "<html>404</html>", ""},
        {"500 Internal Server Error", "oops", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.status);
        RawServer server(RawServer::reply(HttpAnswer(row.status, "", row.body)));
        // The space in the path must go out as %20, and exactly one request carrying only the Host
        // and Accept headers is expected.
        EXPECT_EQ(DownloadBytes(server.url("/i/a b.jpg")), row.expected);
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(server.requests()[0].head, "GET /i/a%20b.jpg HTTP/1.1\r\n" +
                                                 testing::HostLine(server) + "Accept: */*\r\n\r\n");
    }
}

TEST(DownloadBytes, FollowsRedirects) {
    RawServer target(RawServer::reply(HttpAnswer("200 OK", "", "moved")));
    RawServer first(RawServer::reply(
        HttpAnswer("302 Found", "Location: " + target.url("/b.jpg") + "\r\n", "")));
    // The first server's 302 names the second server, so the second body can only come back if the
    // client asks again at the Location address.
    EXPECT_EQ(DownloadBytes(first.url("/a.jpg")), "moved");
}

TEST(DownloadBytes, AnAddressThatIsNoAbsoluteHttpAddressFetchesNothing) {
    RawServer server(RawServer::reply(HttpAnswer("200 OK", "", "x")));
    const std::string port = std::to_string(server.port());
    for (const std::string& address :
         {"https:" + server.url("/a.jpg"), std::string("https:"), std::string(),
          "127.0.0.1:" + port + "/a.jpg", "ftp://127.0.0.1:" + port + "/a.jpg"}) {
        EXPECT_EQ(DownloadBytes(address), "") << address;
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST(DownloadBytes, ChecksCertificates) {
    RawServer server(RawServer::reply(HttpAnswer("200 OK", "", "secure")), /*tls=*/true);
    const std::string url = "https://localhost:" + std::to_string(server.port()) + "/a.jpg";
    // With no CA file set, the server's own certificate is not accepted, so the download yields an
    // empty string.
    unsetenv("QUILLET_CA_FILE");
    EXPECT_EQ(DownloadBytes(url), "");
    const auto ca = std::filesystem::temp_directory_path() /
                    ("quillet-download-ca-" + std::to_string(::getpid()) + ".pem");
    std::ofstream(ca) << server.certificatePem();
    setenv("QUILLET_CA_FILE", ca.c_str(), 1);
    EXPECT_EQ(DownloadBytes(url), "secure");
    unsetenv("QUILLET_CA_FILE");
    std::filesystem::remove(ca);
}

}  // namespace
}  // namespace quillet
