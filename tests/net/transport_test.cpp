// Behaviour the three request operations share: TLS, proxies, the body limit, keep-alive,
// answer header lines, stopping and the window-thread rule.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/http_transfer.h"
#include "net/ordered_fetcher.h"
#include "net/web_access.h"
#include "net_test_util.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HttpAnswer;
using testing::RawServer;
using testing::RecordedRequest;

// A self-signed certificate is accepted only by WebAccessObject. WebAccessDirect reports the
// handshake failure through its status text, and WebAccessInet returns nothing and empties the
// returned headers, so exactly one request reaches the server.
TEST(Transport, OnlyTheObjectRequestAcceptsASelfSignedCertificate) {
    RawServer server(RawServer::reply(HttpAnswer("200 OK", "", "secret")), /*tls=*/true);
    const std::string url = server.url("/");
    ASSERT_TRUE(url.starts_with("https://"));

    int status = 0;
    EXPECT_EQ(WebAccessObject(url, {.status = &status}), "secret");
    EXPECT_EQ(status, 200);

    std::string statusText;
    EXPECT_EQ(WebAccessDirect(url, {.statusText = &statusText}), "");
    EXPECT_EQ(statusText, kDirectFailure711);

    // Preset to a non-empty value so the check below shows that a failed WebAccessInet empties it
    // instead of leaving it as it was.
    std::string headers = "unchanged";
    EXPECT_EQ(WebAccessInet(url, {.returnedHeaders = &headers}), "");
    EXPECT_EQ(headers, "");
    // Only the object request got through the handshake.
    EXPECT_EQ(server.requests().size(), 1u);
}

// Verifying requests trust the PEM file named by QUILLET_CA_FILE in addition to the system's
// certificates (here a stand-in file); the object request accepts any certificate either way.
TEST(Transport, CertificateFileOfTheEnvironmentIsTrustedBesideTheSystems) {
    // Each server has its own self-signed certificate. One is written as the system store through
    // SetSystemCaFileForTesting, and the other is what QUILLET_CA_FILE may name.
    RawServer systemSigned(RawServer::reply(HttpAnswer("200 OK", "", "system")), /*tls=*/true);
    RawServer fileSigned(RawServer::reply(HttpAnswer("200 OK", "", "file")), /*tls=*/true);
    // The process id and port make the directory name unique, so concurrent test processes never
    // share these files.
    const fs::path dir =
        fs::temp_directory_path() /
        ("quillet-trust-" + std::to_string(::getpid()) + "-" + std::to_string(systemSigned.port()));
    fs::create_directories(dir);
    auto write = [&](const char* name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    };
    const std::string systemFile = write("system.pem", systemSigned.certificatePem());
    const std::string trustedFile = write("trusted.pem", fileSigned.certificatePem());
    const std::string noCertificate = write("empty.pem", "not a certificate\n");
    net::SetSystemCaFileForTesting(systemFile);
    // The destructor clears the variable, the system-file override and the directory even when an
    // ASSERT ends the test early.
    struct Restore {
        fs::path dir;
        ~Restore() {
            unsetenv("QUILLET_CA_FILE");
            net::SetSystemCaFileForTesting("");
            fs::remove_all(dir);
        }
    } restore{dir};

    struct Row {
        const char* name;
        std::optional<std::string> caFile;
        bool fileSignedTrusted;
    };
    // Only the row naming the server's own certificate makes the file-signed server trusted. A
    // missing file, or one with no certificate, leaves just the system set. The system-signed
    // server is trusted in every row.
    const Row rows[] = {
        {"unset", std::nullopt, false},
        {"the server's certificate", trustedFile, true},
        {"a missing file", (dir / "missing.pem").string(), false},
        {"a file without certificates", noCertificate, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.caFile) {
            setenv("QUILLET_CA_FILE", row.caFile->c_str(), 1);
        } else {
            unsetenv("QUILLET_CA_FILE");
        }
        for (const RawServer* server : {&systemSigned, &fileSigned}) {
            const bool trusted = server == &systemSigned || row.fileSignedTrusted;
            const std::string body = server == &systemSigned ? "system" : "file";
            SCOPED_TRACE(body);
            const std::string url = "https://localhost:" + std::to_string(server->port()) + "/";
            std::string statusText;
            // A verifying request either returns the body with "200 OK" or returns empty with the
            // handshake failure text. The object request returns the body in every row.
            EXPECT_EQ(WebAccessDirect(url, {.statusText = &statusText}), trusted ? body : "");
            EXPECT_EQ(statusText, trusted ? "200 OK" : kDirectFailure711);
            EXPECT_EQ(WebAccessInet(url), trusted ? body : "");
            EXPECT_EQ(WebAccessObject(url), body);
        }
    }
}

// A named HTTP proxy receives the target's absolute URL in the request line and the target's Host,
// with no Proxy-Connection header. Direct and object requests send the non-ASCII user and password
// as Basic credentials. The object request with proxyAuthMode 0, and the Inet request without
// credentials, send none.
TEST(Transport, NamedProxyGetsTheAbsoluteAddressAndBasicCredentials) {
    RawServer proxy(RawServer::reply(HttpAnswer("200 OK", "", "via proxy")));
    const std::string proxyAddress = "127.0.0.1:" + std::to_string(proxy.port());
    const std::string target = "http://target.localhost:8080/x?y=1";

    EXPECT_EQ(WebAccessDirect(
                  target, {.proxy = proxyAddress, .proxyUser = "代理", .proxyPassword = "密码"}),
              "via proxy");
    EXPECT_EQ(WebAccessObject(
                  target, {.proxy = proxyAddress, .proxyUser = "代理", .proxyPassword = "密码"}),
              "via proxy");
    EXPECT_EQ(WebAccessObject(target, {.proxy = proxyAddress,
                                       .proxyUser = "代理",
                                       .proxyPassword = "密码",
                                       .proxyAuthMode = 0}),
              "via proxy");
    EXPECT_EQ(WebAccessInet(target, {.proxy = proxyAddress}), "via proxy");

    std::vector<RecordedRequest> requests = proxy.requests();
    ASSERT_EQ(requests.size(), 4u);
    for (const RecordedRequest& request : requests) {
        EXPECT_EQ(request.requestLine(), "GET " + target + " HTTP/1.1");
        EXPECT_EQ(request.header("Host"), "target.localhost:8080");
        EXPECT_FALSE(request.hasHeader("Proxy-Connection"));
    }
    // Both requests that carry credentials must send the same encoded value, compared byte for
    // byte.
    EXPECT_EQ(requests[0].header("Proxy-Authorization"), "Basic tPrA7TrD3MLr");
    EXPECT_EQ(requests[1].header("Proxy-Authorization"), "Basic tPrA7TrD3MLr");
    EXPECT_FALSE(requests[2].hasHeader("Proxy-Authorization"));
    EXPECT_FALSE(requests[3].hasHeader("Proxy-Authorization"));
}

// For an https target the proxy sees only a CONNECT to the host on the default port 443, and that
// CONNECT holds the credentials. The 403 answer ends the request before any TLS, so the object
// request reports status 0 and an empty body.
TEST(Transport, ProxyCredentialsForHttpsGoInTheTunnelRequestOnly) {
    RawServer proxy(RawServer::reply(HttpAnswer("403 Forbidden", "", "")));
    int status = -1;
    EXPECT_EQ(WebAccessObject("https://target.localhost/secure",
                              {.status = &status,
                               .proxy = "127.0.0.1:" + std::to_string(proxy.port()),
                               .proxyUser = "u",
                               .proxyPassword = "p"}),
              "");
    EXPECT_EQ(status, 0);
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0].requestLine(), "CONNECT target.localhost:443 HTTP/1.1");
    EXPECT_EQ(proxy.requests()[0].header("Proxy-Authorization"), "Basic dTpw");
}

// Lowers the body limit to 1000 bytes for each test and restores the default with 0 afterwards, so
// the small limit never reaches other tests.
class BodyLimit : public ::testing::Test {
protected:
    void SetUp() override { net::SetMaxBodyBytesForTesting(1000); }
    void TearDown() override { net::SetMaxBodyBytesForTesting(0); }
};

TEST_F(BodyLimit, ABodyPastTheLimitFailsEveryOperation) {
    RawServer server([](const RecordedRequest& request, testing::RawConnection& c) {
        // 1000 bytes sits exactly at the limit and passes; 1001 is one byte past it.
        std::size_t size = request.requestLine().starts_with("GET /over") ? 1001 : 1000;
        c.send(HttpAnswer("200 OK", "", std::string(size, 'x')));
    });
    EXPECT_EQ(WebAccessDirect(server.url("/limit")).size(), 1000u);
    EXPECT_EQ(WebAccessObject(server.url("/limit")).size(), 1000u);
    EXPECT_EQ(WebAccessInet(server.url("/limit")).size(), 1000u);

    std::string statusText;
    // Preset so the check below shows that responseBytes is left untouched when the body is too
    // large.
    Bytes bytes = "old";
    EXPECT_EQ(
        WebAccessDirect(server.url("/over"), {.statusText = &statusText, .responseBytes = &bytes}),
        "");
    EXPECT_EQ(statusText, kDirectFailure713);
    EXPECT_EQ(bytes, "old");
    int status = -1;
    EXPECT_EQ(WebAccessObject(server.url("/over"), {.status = &status}), "");
    // On the size failure the object request reports status 0, not the server's 200.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(WebAccessInet(server.url("/over")), "");
}

// A plain GET through the shared transfer, so the tests can read where it stopped.
net::TransferResult Get(const std::string& url, std::string verb = "GET", long idleMs = 10000) {
    // Runs the shared transfer with a 10 s connect timeout, the given idle timeout and no proxy
    // settings. A short idleMs lets a test end a stalled wait early.
    net::TransferRequest request;
    request.url = url;
    request.verb = std::move(verb);
    request.connectTimeoutMs = 10000;
    request.idleTimeoutMs = idleMs;
    return net::PerformTransfer(request);
}

TEST_F(BodyLimit, AnAnnouncedLengthPastTheLimitIsRefusedBeforeTheBody) {
    // The server announces its length and then waits a minute before sending any of the body:
    // only a refusal at the header can end the request as TooLarge.
    RawServer server([](const RecordedRequest& request, testing::RawConnection& c) {
        // Takes the path between the first two spaces of the request line, so "GET /over HTTP/1.1"
        // gives "/over".
        std::string path = request.requestLine().substr(request.requestLine().find(' ') + 1);
        path = path.substr(0, path.find(' '));
        if (path == "/chunked") {
            c.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
            // Sends twenty 100-byte chunks, 2000 bytes in all, without announcing a length, so the
            // limit can only be hit while counting. The loop stops early once a send fails.
            for (int i = 0; i < 20 && c.send("64\r\n" + std::string(100, 'x') + "\r\n"); ++i) {
            }
            c.send("0\r\n\r\n");
            return;
        }
        // /at announces exactly the 1000-byte limit; every other path announces 1001.
        const std::size_t announced = path == "/at" ? 1000 : 1001;
        c.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(announced) + "\r\n\r\n");
        // A HEAD answer carries no body, so nothing follows its header. For GET the body is sent
        // only after a minute's pause, and only if that pause returns true.
        if (!request.requestLine().starts_with("HEAD") && c.pause(60000)) {
            c.send(std::string(announced, 'x'));
        }
    });
    // A HEAD answer announcing 1001 is no error, since no body follows. The chunked row fails as
    // TooLarge with an empty body even though it announced no length.
    const struct {
        const char* name;
        std::string verb, path;
        net::TransferError error;
        std::size_t bodySize;
    } rows[] = {
        {"announced past the limit", "GET", "/over", net::TransferError::TooLarge, 0},
        {"HEAD answer announcing more", "HEAD", "/over", net::TransferError::None, 0},
        {"chunked past the limit", "GET", "/chunked", net::TransferError::TooLarge, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        net::TransferResult result = Get(server.url(row.path), row.verb);
        EXPECT_EQ(result.error, row.error);
        EXPECT_EQ(result.body.size(), row.bodySize);
    }
    // The announced length at the limit is waited for; a short idle limit ends the wait.
    net::TransferResult at = Get(server.url("/at"), "GET", 300);
    // At exactly 1000 the header is accepted and the client waits for the body. The 300 ms idle
    // limit ends that wait first, which gives BodyRead with the status 200 already read.
    EXPECT_EQ(at.error, net::TransferError::BodyRead);
    EXPECT_EQ(at.status, 200);
}

TEST_F(BodyLimit, BodiesOneJobHoldsAtOnceShareTheLimit) {
    // Each answer announces 600 bytes at once and sends them only once released: the first
    // header takes 600 of the job's 1000 and holds them, so the other (600 more) is refused.
    std::atomic<bool> release{false};
    // Every connection sends its header at once. It then polls every 10 ms, for about 10 s at
    // most, until release is set, and only then sends the 600-byte body.
    RawServer server([&](const RecordedRequest&, testing::RawConnection& c) {
        c.send("HTTP/1.1 200 OK\r\nContent-Length: 600\r\n\r\n");
        for (int i = 0; i < 1000 && !release && c.pause(10); ++i) {
        }
        c.send(std::string(600, 'x'));
    });
    BodyBudget budget;
    // The budget is set on this thread, and the held() checks below show that the fetcher's
    // transfers charge it.
    SetThreadBodyBudget(&budget);
    std::atomic<int> returned{0};
    std::vector<net::TransferResult> results;
    {
        OrderedFetcher<net::TransferResult> fetcher(2, 2, [&](std::size_t) {
            net::TransferResult result = Get(server.url("/pair"));
            ++returned;
            return result;
        });
        // Waits up to about 10 s for the first transfer to return. That is the refused one,
        // because the other is still waiting for its unreleased body.
        for (int i = 0; i < 1000 && returned == 0; ++i) {
            std::this_thread::sleep_for(10ms);
        }
        // Setting release lets the accepted transfer receive its body and return.
        release = true;
        for (int i = 0; i < 1000 && returned < 2; ++i) {
            std::this_thread::sleep_for(10ms);
        }
        // A body fetched ahead stays charged until the caller takes it.
        EXPECT_EQ(budget.held(), 600u);
        // Taking both results returns the charged 600 bytes; the held() check of 0 after the block
        // confirms it.
        results.push_back(fetcher.take(0));
        results.push_back(fetcher.take(1));
    }
    std::vector<std::size_t> sizes;
    for (const net::TransferResult& result : results) {
        sizes.push_back(result.body.size());
        EXPECT_EQ(result.error,
                  result.body.empty() ? net::TransferError::TooLarge : net::TransferError::None);
    }
    std::sort(sizes.begin(), sizes.end());
    // Which index is refused depends on which header arrived first, so the sizes are compared
    // sorted: one 0 and one 600.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{0, 600}));
    EXPECT_EQ(budget.held(), 0u);

    // One after another, each body fits: a finished request gives its bytes back.
    for (int i = 0; i < 3; ++i) {
        // These requests run one at a time, so each 600-byte body fits within 1000 by itself, and
        // the held total drops back to 0.
        EXPECT_EQ(WebAccessObject(server.url("/one")).size(), 600u);
    }
    EXPECT_EQ(budget.held(), 0u);
    SetThreadBodyBudget(nullptr);
}

// The idle limit restarts on every byte; the limit on the whole exchange does not, and a
// trickle that passes it fails exactly as a stall past the idle limit does.
TEST(Transport, ATrickleFailsAtTheWholeExchangeLimitLikeAStall) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
    // Sends the prefix, then one piece every 50 ms, up to 600 times (about 30 s), stopping once a
    // send or a pause fails. Each piece restarts the client's idle timer.
    auto trickle = [](std::string_view prefix, std::string_view piece) {
        return [prefix = std::string(prefix), piece = std::string(piece)](
                   const RecordedRequest&, testing::RawConnection& c) {
            c.send(prefix);
            for (int i = 0; i < 600 && c.send(piece) && c.pause(50); ++i) {
            }
        };
    };
    // Sends the prefix and then nothing for a minute.
    auto stall = [](std::string_view prefix) {
        return [prefix = std::string(prefix)](const RecordedRequest&, testing::RawConnection& c) {
            c.send(prefix);
            c.pause(60000);
        };
    };
    // Each row pairs a trickle and a stall stuck at the same point, the header or the body, with
    // the text WebAccessDirect should report.
    const struct {
        const char* name;
        RawServer::Handler trickled, stalled;
        std::string_view directText;  // WebAccessDirect's failure text when its idle limit passes
    } rows[] = {
        // The header line never ends: no answer.
        {"header", trickle("HTTP/1.1 200 OK\r\nX-Slow: ", "a"), stall("HTTP/1.1 200 OK\r\n"),
         kDirectFailure712},
        // The body never ends: the bytes so far are kept.
        {"body", trickle(head, "x"), stall(head + "xxxx"), "200 OK"},
    };
    // Caps the whole exchange at 800 ms. The trickle, with a piece every 50 ms and a 10 s idle
    // limit, runs past that cap, while the stall hits its 300 ms idle limit. Setting 0 afterwards
    // restores the default.
    net::SetTransferDeadlineForTesting(800);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RawServer trickled(row.trickled), stalled(row.stalled);
        net::TransferResult slow = Get(trickled.url("/"), "GET", 10000);
        net::TransferResult idle = Get(stalled.url("/"), "GET", 300);
        EXPECT_NE(idle.error, net::TransferError::None);
        // The two endings must look the same: the same error, the same libcurl code, the same
        // status, and whether any body bytes were kept.
        EXPECT_EQ(slow.error, idle.error);
        EXPECT_EQ(slow.curlCode, idle.curlCode);
        EXPECT_EQ(slow.status, idle.status);
        EXPECT_EQ(slow.body.empty(), idle.body.empty());

        std::string statusText;
        // The direct request on the trickle must give the text it gives for an idle timeout: a
        // failure text when stuck in the header, or the answer's "200 OK" when stuck in the body.
        WebAccessDirect(trickled.url("/"), {.statusText = &statusText});
        EXPECT_EQ(statusText, row.directText);
    }
    net::SetTransferDeadlineForTesting(0);
}

// The server sets a cookie on every answer and keeps the connection open. All four requests must
// share one connection, yet none may send the cookie back, so no cookie carries over from one
// request to the next.
TEST(Transport, ConnectionIsReusedButNoCookieSurvives) {
    RawServer server([](const RecordedRequest&, testing::RawConnection& c) {
        c.send(HttpAnswer("200 OK", "Set-Cookie: session=abc\r\n", "ok"));
        c.keepAlive();
    });
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(WebAccessObject(server.url("/")), "ok");
    }
    EXPECT_EQ(WebAccessDirect(server.url("/")), "ok");
    EXPECT_EQ(server.connectionCount(), 1);
    for (const RecordedRequest& request : server.requests()) {
        EXPECT_FALSE(request.hasHeader("Cookie"));
    }
}

// A line break inside a header value of an answer never becomes a line of its own: the header
// line holding it is dropped whole, so a smuggled cookie or header reaches neither the caller
// nor the next request's Cookie line.
TEST(Transport, HeaderValuesHoldingALineBreakAreDroppedWhole) {
    // Each line below good=1 except X-Kept hides a bare CR or bare LF inside its value. Every such
    // line must vanish whole, together with the Set-Cookie or X-Injected text it carries.
    const std::string smuggling =
        "HTTP/1.1 200 OK\r\n"
        "Set-Cookie: good=1; path=/\r\n"
        "X-A: 1\rSet-Cookie: evil=1\r\n"
        "Set-Cookie: bad=2\nX-Injected: yes\r\n"
        "Set-Cookie: worse=3\rX-Injected: yes; path=/\r\n"
        "X-B: 2\nSet-Cookie: evil=2\r\n"
        "X-Kept: 3\r\n"
        "Content-Length: 2\r\n\r\nok";
    // These lines survive, in order. Direct and Inet also return the status line in front of them,
    // and object does not.
    const std::string keptLines =
        "Set-Cookie: good=1; path=/\r\nX-Kept: 3\r\n"
        "Content-Length: 2\r\n\r\n";
    // /first gets the header-smuggling answer; any other path gets a plain "second".
    RawServer server([&](const RecordedRequest& request, testing::RawConnection& c) {
        c.send(request.requestLine().find("/first") != std::string::npos
                   ? smuggling
                   : HttpAnswer("200 OK", "", "second"));
    });

    using Run = std::function<std::string(const std::string& url, std::string& cookies,
                                          std::string& returnedCookies, std::string& headers)>;
    struct Row {
        const char* name;
        Run run;
        std::string expectedHeaders;
    };
    const Row rows[] = {
        {"direct",
         [](const std::string& url, std::string& cookies, std::string& returned,
            std::string& headers) {
             return WebAccessDirect(
                 url,
                 {.cookies = &cookies, .returnedCookies = &returned, .returnedHeaders = &headers});
         },
         "HTTP/1.1 200 OK\r\n" + keptLines},
        {"object",
         [](const std::string& url, std::string& cookies, std::string& returned,
            std::string& headers) {
             return WebAccessObject(
                 url,
                 {.cookies = &cookies, .returnedCookies = &returned, .returnedHeaders = &headers});
         },
         keptLines},
        {"inet",
         [](const std::string& url, std::string& cookies, std::string& returned,
            std::string& headers) {
             return WebAccessInet(
                 url,
                 {.cookies = &cookies, .returnedCookies = &returned, .returnedHeaders = &headers});
         },
         "HTTP/1.1 200 OK\r\n" + keptLines},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::size_t before = server.requests().size();
        // cookies begins as old=0 and is both sent and updated. After the first answer it reads
        // good=1; old=0, with the new cookie placed first.
        std::string cookies = "old=0", returned, headers;
        EXPECT_EQ(row.run(server.url("/first"), cookies, returned, headers), "ok");
        EXPECT_EQ(headers, row.expectedHeaders);
        EXPECT_EQ(returned, "good=1; old=0");
        EXPECT_EQ(cookies, "good=1; old=0");

        // The second request sends the updated cookie line, which must hold only good and old.
        EXPECT_EQ(row.run(server.url("/second"), cookies, returned, headers), "second");
        std::vector<RecordedRequest> requests = server.requests();
        ASSERT_EQ(requests.size(), before + 2);
        const RecordedRequest& next = requests.back();
        EXPECT_EQ(next.header("Cookie"), "good=1; old=0");
        EXPECT_FALSE(next.hasHeader("X-Injected"));
        // The whole raw head is searched, so a smuggled name anywhere fails the test, not just one
        // in the Cookie line.
        for (const char* smuggled : {"evil", "bad", "worse"}) {
            EXPECT_EQ(next.head.find(smuggled), std::string::npos) << smuggled;
        }
    }
}

using Operation = std::function<void(const std::string&)>;

struct NamedOperation {
    const char* name;
    Operation run;
};

// The three operations with their results discarded, for tests where only a throw or an abort
// matters.
const NamedOperation kOperations[] = {
    {"direct", [](const std::string& url) { WebAccessDirect(url); }},
    {"object", [](const std::string& url) { WebAccessObject(url); }},
    {"inet", [](const std::string& url) { WebAccessInet(url); }},
};

// The server promises 100000 bytes but sends 10 bytes every 100 ms, which would take 30 s. Setting
// the stop flag during the body must throw StopRequested out of each operation well within 2 s.
TEST(Transport, StopDuringASlowBodyUnwindsTheJob) {
    std::atomic<int> bodiesStarted{0};
    RawServer server([&](const RecordedRequest&, testing::RawConnection& c) {
        c.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
        ++bodiesStarted;
        // 30 seconds of trickle unless the client goes away.
        for (int i = 0; i < 300 && c.send(std::string(10, 'x')) && c.pause(100); ++i) {
        }
    });
    for (const NamedOperation& operation : kOperations) {
        SCOPED_TRACE(operation.name);
        // The server counts bodies across all three operations, so this snapshot lets the wait
        // below see when this operation's own body begins.
        int started = bodiesStarted;
        std::atomic<bool> stop{false};
        std::atomic<bool> unwound{false};
        std::chrono::steady_clock::time_point returnedAt;
        // The stop flag belongs to a thread, so the job sets it on its own thread and clears it
        // before it ends.
        std::thread job([&] {
            SetThreadStopFlag(&stop);
            try {
                operation.run(server.url("/slow"));
            } catch (const StopRequested&) {
                unwound = true;
            }
            returnedAt = std::chrono::steady_clock::now();
            SetThreadStopFlag(nullptr);
        });
        while (bodiesStarted == started) {
            std::this_thread::sleep_for(5ms);
        }
        // Lets the body run for a while so that the stop lands in the middle of the transfer, not
        // at its start.
        std::this_thread::sleep_for(150ms);
        auto stoppedAt = std::chrono::steady_clock::now();
        stop = true;
        job.join();
        EXPECT_TRUE(unwound);
        // Far below the 30 s the body would take; the latency itself is measured in bench/.
        EXPECT_LT(returnedAt - stoppedAt, 2s);
    }
}

// With the flag already set, every operation throws StopRequested and the server records no
// request at all.
TEST(Transport, AStoppedJobMakesNoRequest) {
    RawServer server(RawServer::reply(HttpAnswer("200 OK", "", "")));
    std::atomic<bool> stop{true};
    SetThreadStopFlag(&stop);
    for (const NamedOperation& operation : kOperations) {
        SCOPED_TRACE(operation.name);
        EXPECT_THROW(operation.run(server.url("/")), StopRequested);
    }
    SetThreadStopFlag(nullptr);
    EXPECT_TRUE(server.requests().empty());
}

#ifndef NDEBUG
// In debug builds only, marking the current thread as the window thread makes each operation abort
// with a message containing "window thread". The marking and the request run inside the death-test
// block, so the check covers both together.
TEST(TransportDeathTest, ARequestOnTheWindowThreadAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const NamedOperation& operation : kOperations) {
        SCOPED_TRACE(operation.name);
        EXPECT_DEATH(
            {
                SetWindowThreadId(std::this_thread::get_id());
                operation.run("http://127.0.0.1:9/");
            },
            "window thread");
    }
}
#endif

}  // namespace
}  // namespace quillet
