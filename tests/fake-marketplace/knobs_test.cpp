// The fake marketplace's knobs: faults, latency, custom answers, the request log with its
// header order, a prompt stop, threads, and the program form with its command line.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "client.h"
#include "fake-marketplace/fake_marketplace.h"

// The process environment, passed to posix_spawn below so the spawned program inherits the same
// variables, including the one that names it.
extern char** environ;

namespace quillet::fake::test {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// Sends bytes exactly as given and reads until the server closes the connection.
std::string rawExchange(int port, const std::string& bytes) {
    // The descriptor is not checked; if the socket call fails, connect fails too and the function
    // returns an empty string.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Five-second receive timeout: if the server never closes the connection, recv fails after
    // five quiet seconds and the loop ends, so the test cannot hang here.
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string answer;
    // Both requests go out in one send. A failed connect or a short send skips reading and yields
    // an empty answer; MSG_NOSIGNAL turns a peer reset into an error return instead of a SIGPIPE.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(bytes.size())) {
        char buf[4096];
        ssize_t n = 0;
        // Reads until recv returns 0 (server closed) or -1 (timeout or error). The answer can hold
        // several responses back to back.
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) {
            answer.append(buf, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return answer;
}

// The process id in the name keeps concurrent test processes from sharing or deleting each other's
// files.
std::filesystem::path tempPath(const std::string& name) {
    return std::filesystem::temp_directory_path() /
           ("quillet-fake-" + std::to_string(::getpid()) + "-" + name);
}

// Raw bytes are sent so the server sees header names, case and order exactly as written; libcurl
// would reorder them and add its own.
TEST(RequestLog, KeepsEachRequestsHeadersInTheOrderSent) {
    Options options;
    options.logFile = tempPath("log.jsonl");
    // Clears a file left over from an earlier run, so the line count checked at the end covers
    // only this test's requests.
    std::filesystem::remove(options.logFile);
    {
        FakeMarketplace market(options);
        // The Host name picks the endpoint: the log below records this request under
        // kLookupService.
        const std::string host = "lookup.localhost:" + std::to_string(market.port());
        const std::string body = "account=%E5%BC%A0%E4%B8%89";
        // Two requests on one connection, with different orders and letter cases.
        const std::string first =
            "POST /credit2/index/get HTTP/1.1\r\n"
            "Host: " +
            host +
            "\r\n"
            "Connection: keep-alive\r\n"
            "Accept: application/json, text/javascript, */*; q=0.01\r\n"
            "X-Requested-With: XMLHttpRequest\r\n"
            "Content-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n"
            "accept-language: zh-CN,zh;q=0.9\r\n"
            "Content-Length: " +
            std::to_string(body.size()) +
            "\r\n"
            "\r\n" +
            body;
        // Connection: close on the second request makes the server close the socket after
        // answering, which ends the read loop in rawExchange.
        const std::string second =
            "GET /credit2 HTTP/1.1\r\n"
            "Zeta: last letter first\r\n"
            "Host: " +
            host +
            "\r\n"
            "alpha: 1\r\n"
            "Connection: close\r\n"
            "\r\n";
        const std::string answer = rawExchange(market.port(), first + second);
        // Only the start of the combined answer is checked, that is, the first response's status
        // line.
        EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u);

        const auto log = market.requests();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0].endpoint, kLookupService);
        EXPECT_EQ(log[0].method, "POST");
        EXPECT_EQ(log[0].target, "/credit2/index/get");
        EXPECT_EQ(log[0].body, body);
        // Names stay as sent, in order and letter case; the lookup on the next line ignores case,
        // since "ACCEPT-LANGUAGE" finds the lower-case header.
        EXPECT_EQ(log[0].headerNames(),
                  (std::vector<std::string>{"Host", "Connection", "Accept", "X-Requested-With",
                                            "Content-Type", "accept-language", "Content-Length"}));
        EXPECT_EQ(log[0].header("ACCEPT-LANGUAGE"), "zh-CN,zh;q=0.9");
        EXPECT_EQ(log[1].headerNames(),
                  (std::vector<std::string>{"Zeta", "Host", "alpha", "Connection"}));
        EXPECT_EQ(log[1].body, "");

        // libcurl puts Host first and then the given lines in their order.
        Request r;
        // In libcurl, a header given with nothing after the colon removes that header, so the
        // default Accept is dropped and only Host, X-B and X-A go out.
        r.headers = {"X-B: 2", "X-A: 1", "Accept:"};
        fetch(market.baseUrl(kSuggest) + "/sug?q=%61%62", r);
        const auto sent = market.requests(kSuggest);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].headerNames(), (std::vector<std::string>{"Host", "X-B", "X-A"}));
        // query() returns the percent-decoded value, as this assertion expects.
        EXPECT_EQ(sent[0].query("q"), "ab");

        // clearLog empties only the in-memory log: the file read below still holds all three
        // requests.
        market.clearLog();
        EXPECT_TRUE(market.requests().empty());
    }
    // The same three requests as JSON lines in the file.
    std::ifstream in(options.logFile);
    std::vector<Json> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(Json::parse(line));
    }
    // The file is read only after the block ends and the market is destroyed. Three lines: two raw
    // requests and one libcurl request.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["method"], "POST");
    EXPECT_EQ(lines[0]["body"], "account=%E5%BC%A0%E4%B8%89");
    // Index 5 follows the sent order: Host 0, Connection 1, Accept 2, X-Requested-With 3,
    // Content-Type 4, accept-language 5. Each header is stored as a [name, value] pair.
    EXPECT_EQ(lines[0]["headers"][5], Json::array({"accept-language", "zh-CN,zh;q=0.9"}));
    EXPECT_EQ(lines[1]["headers"][0], Json::array({"Zeta", "last letter first"}));
    EXPECT_EQ(lines[2]["endpoint"], "suggest");
    std::filesystem::remove(options.logFile);
}

TEST(Faults, EachKindSpoilsTheAnswerItsOwnWay) {
    FakeMarketplace market;
    const std::string url = market.baseUrl(kMobileSearch) + "/search?q=abc&page=1";
    // The unspoiled answer is the reference for every case. The size floor ensures halves and
    // quarters of it are long enough to compare.
    const std::string clean = fetch(url).body;
    ASSERT_GT(clean.size(), 1000u);

    auto fault = [](Fault::Kind kind) {
        Fault f;
        f.kind = kind;
        return f;
    };
    Fault trickle = fault(Fault::Kind::TrickleBody);
    // Four pieces: for a 2000-byte body, pieces of 501 bytes give 501, 501, 501 and 497. That
    // means three 50 ms pauses, the 150 ms floor checked below.
    trickle.pieceBytes = clean.size() / 4 + 1;
    trickle.interval = 50ms;
    Fault stall = fault(Fault::Kind::StallBody);
    stall.stallFor = 300ms;

    // Table of cases: each has a name for the trace, a fault, and a check on the spoiled reply.
    // Lambdas that compare with clean capture it by reference.
    const struct {
        const char* name;
        Fault fault;
        std::function<void(const Reply&)> check;
    } cases[] = {
        {"status 500", fault(Fault::Kind::Status500),
         [](const Reply& r) { EXPECT_EQ(r.status, 500); }},
        {"HTML error page", fault(Fault::Kind::HtmlErrorPage),
         [](const Reply& r) {
             EXPECT_EQ(r.status, 200);
             EXPECT_NE(r.body.find("<html>"), std::string::npos);
             EXPECT_FALSE(Json::accept(r.body));
         }},
        {"truncated body", fault(Fault::Kind::TruncatedBody),
         [&](const Reply& r) {
             // libcurl reports success, so only the content shows the damage: half the reference
             // body, which no longer parses as JSON.
             EXPECT_EQ(r.code, CURLE_OK);
             EXPECT_EQ(r.body, clean.substr(0, clean.size() / 2));
             EXPECT_FALSE(Json::accept(r.body));
         }},
        {"trickled body", trickle,
         [&](const Reply& r) {
             EXPECT_EQ(r.code, CURLE_OK);
             EXPECT_EQ(r.body, clean);
             EXPECT_GE(r.elapsed, 150ms);  // four pieces, three pauses
         }},
        {"stalled body", stall,
         [&](const Reply& r) {
             // Half the body arrives, then the answer stalls for stallFor. The test expects the
             // transfer to end short of the announced length, which libcurl reports as a partial
             // file.
             EXPECT_EQ(r.code, CURLE_PARTIAL_FILE) << curl_easy_strerror(r.code);
             EXPECT_EQ(r.body, clean.substr(0, clean.size() / 2));
             EXPECT_GE(r.elapsed, 300ms);
         }},
        {"dropped connection", fault(Fault::Kind::DropConnection),
         [](const Reply& r) {
             EXPECT_EQ(r.code, CURLE_GOT_NOTHING) << curl_easy_strerror(r.code);
             EXPECT_TRUE(r.body.empty());
         }},
        {"punish page", fault(Fault::Kind::PunishPage),
         [](const Reply& r) {
             EXPECT_EQ(r.status, 302);
             EXPECT_NE(r.headers.find("/_____tmd_____/punish?"), std::string::npos);
         }},
    };
    // Each case sets its fault, checks one spoiled reply, then clears the fault. It then confirms
    // the next answer equals the reference again, so no case leaks into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        market.setFault(kMobileSearch, c.fault);
        c.check(fetch(url));
        market.clearFault(kMobileSearch);
        EXPECT_EQ(fetch(url).body, clean);
    }

    // Followed, the punish redirect ends on the access-denied page with a login link.
    market.setFault(kMobileSearch, fault(Fault::Kind::PunishPage));
    // Without following, the punish fault gives only a 302. Following the chain shows the page it
    // ends on.
    Request follow;
    follow.followRedirects = true;
    const Reply punished = fetch(url, follow);
    EXPECT_EQ(punished.status, 200);
    EXPECT_NE(punished.body.find("访问受限"), std::string::npos);
    EXPECT_NE(punished.body.find("login.jhtml"), std::string::npos);
    market.clearFaults();

    // A counted fault spoils that many answers; a path prefix limits it; other endpoints
    // are untouched.
    Fault twice = fault(Fault::Kind::Status500);
    // times = 2 limits the fault to two answers: the third fetch below gets 200 again.
    twice.times = 2;
    market.setFault(kMobileSearch, twice);
    Fault elsewhere = fault(Fault::Kind::Status500);
    // A fault on another endpoint with a path prefix the request does not match leaves /sug
    // answering 200.
    elsewhere.pathPrefix = "/other";
    market.setFault(kSuggest, elsewhere);
    EXPECT_EQ(fetch(market.baseUrl(kSuggest) + "/sug?q=a").status, 200);
    EXPECT_EQ(fetch(market.baseUrl(kUpdate) + "/yz/bb.txt").status, 200);
    // Counting mobile-search requests: 1 reference fetch, 14 from the seven table cases, and 3
    // here makes 18. The assertion below expects the followed punish chain to make up the other
    // two.
    EXPECT_EQ(fetch(url).status, 500);
    EXPECT_EQ(fetch(url).status, 500);
    EXPECT_EQ(fetch(url).status, 200);
    // Spoiled requests are logged like any other.
    EXPECT_EQ(market.requests(kMobileSearch).size(), 20u);
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(Faults, HostileKindsAndTheirCommandLineForm) {
    FakeMarketplace market;
    const std::string url = market.baseUrl(kMobileSearch) + "/search?q=abc&page=1";
    const std::string clean = fetch(url).body;
    const std::string picture = "https://" + market.host(kPictures) + ":" +
                                std::to_string(market.port()) +
                                "/imgextra/i1/1/O1CN01m1x523456789012_!!1.jpg";
    // 3 << 20 is 3145728, the same count the options below give as bytes=.
    constexpr std::size_t kHuge = std::size_t{3} << 20;
    // Each case is set as the command line would set it.
    const struct {
        const char* option;
        std::string url;
        Request request;
        std::function<void(const Reply&)> check;
    } cases[] = {
        {"mobile_search=huge", url, Request{.maxFileSize = 1},
         [](const Reply& r) {
             // Announced in full, and refused by the client before the body.
             EXPECT_EQ(r.code, CURLE_FILESIZE_EXCEEDED);
             // With maxFileSize 1, libcurl refuses the reply as soon as its Content-Length exceeds
             // one byte. The header is still captured, so the announced length can be checked
             // without downloading the body.
             EXPECT_TRUE(contains(r.headers, "Content-Length: 314572800\r\n")) << r.headers;
         }},
        {"mobile_search=huge,bytes=3145728",
         url,
         {},
         [&](const Reply& r) {
             EXPECT_EQ(r.code, CURLE_OK);
             ASSERT_EQ(r.body.size(), kHuge);
             EXPECT_EQ(r.body.substr(0, clean.size()), clean);
             // After the reference body, the padding up to bytes= consists only of spaces.
             EXPECT_EQ(r.body.find_first_not_of(' ', clean.size()), std::string::npos);
         }},
        {"mobile_search=huge,chunked,bytes=3145728",
         url,
         {},
         [&](const Reply& r) {
             EXPECT_EQ(r.code, CURLE_OK);
             // Chunked form: no length is announced, yet the same number of bytes arrives.
             EXPECT_FALSE(contains(r.headers, "Content-Length"));
             EXPECT_TRUE(contains(r.headers, "Transfer-Encoding: chunked"));
             EXPECT_EQ(r.body.size(), kHuge);
         }},
        {"mobile_search=redirect-loop",
         url,
         {},
         [&](const Reply& r) {
             // The redirect points back at the address just fetched, so following it never ends.
             EXPECT_EQ(r.status, 302);
             EXPECT_TRUE(contains(r.headers, "Location: " + url + "\r\n")) << r.headers;
         }},
        {"mobile_search=redirect-loop", url, Request{.followRedirects = true},
         [](const Reply& r) { EXPECT_EQ(r.code, CURLE_TOO_MANY_REDIRECTS); }},
        {"mobile_search=never-answer", url, Request{.timeoutMs = 300},
         [](const Reply& r) {
             // No header arrives before the 300 ms timeout, so the header buffer stays empty.
             EXPECT_EQ(r.code, CURLE_OPERATION_TIMEDOUT);
             EXPECT_TRUE(r.headers.empty());
         }},
        {"mobile_search=reset",
         url,
         {},
         [&](const Reply& r) {
             EXPECT_EQ(r.code, CURLE_RECV_ERROR) << curl_easy_strerror(r.code);
             // The connection is reset part way. Whatever arrived is a prefix of the reference
             // body, no longer than half of it.
             EXPECT_LE(r.body.size(), clean.size() / 2);
             EXPECT_EQ(r.body, clean.substr(0, r.body.size()));
         }},
        // Three bytes, one every 200 ms.
        {"update=trickle,interval-ms=200",
         market.baseUrl(kUpdate) + "/yz/bb.txt",
         {},
         [](const Reply& r) {
             // Three bytes one per 200 ms means two pauses, hence the 400 ms floor.
             EXPECT_EQ(r.body, "1.0");
             EXPECT_GE(r.elapsed, 400ms);
         }},
        {"taobao_item=login",
         market.itemPageUrl("523456789012", false),
         {},
         [](const Reply& r) {
             EXPECT_EQ(r.status, 200);
             // The Chinese text in these checks is matched as given, byte for byte; only its
             // presence is tested.
             EXPECT_TRUE(contains(r.body, "<title>淘宝网 - 淘！我喜欢</title>"));
             EXPECT_TRUE(contains(r.body, "<form id=\"login-form\""));
             EXPECT_TRUE(contains(r.body, "name=\"fm-login-id\""));
         }},
        {"mobile_search=verify",
         url,
         {},
         [](const Reply& r) {
             EXPECT_EQ(r.status, 200);
             EXPECT_TRUE(contains(r.body, "id=\"nc_1_n1z\""));
             EXPECT_TRUE(contains(r.body, "请按住滑块，拖动到最右边"));
             EXPECT_TRUE(contains(r.body, "/_____tmd_____/punish?"));
         }},
        {"pictures=picture-html",
         picture,
         {},
         [](const Reply& r) {
             EXPECT_EQ(r.status, 200);
             // The header claims a picture while the body is an HTML document; the second case
             // shows type= overrides the Content-Type.
             EXPECT_TRUE(contains(r.headers, "Content-Type: image/jpeg")) << r.headers;
             EXPECT_EQ(r.body.rfind("<!DOCTYPE html>", 0), 0u);
         }},
        {"pictures=picture-html,type=text/html",
         picture,
         {},
         [](const Reply& r) {
             EXPECT_TRUE(contains(r.headers, "Content-Type: text/html")) << r.headers;
             EXPECT_EQ(r.body.rfind("<!DOCTYPE html>", 0), 0u);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        // The endpoint and fault come from the parser, so these cases test the command-line
        // grammar as well as the faults.
        auto [endpoint, fault] = ParseFaultOption(c.option);
        market.setFault(endpoint, fault);
        c.check(fetch(c.url, c.request));
        market.clearFaults();
        // A plain follow-up fetch with default settings must answer 200 once faults are cleared.
        EXPECT_EQ(fetch(c.url).status, 200);
    }

    // From the command line a trickle is one byte a second; counted faults; refusals.
    const Fault trickle = ParseFaultOption("suggest=trickle,times=2,path=/sug").second;
    // A trickle from the command line uses one-byte pieces at one-second intervals, unlike the
    // values set in code earlier. times= and path= fill the counted and prefix fields.
    EXPECT_EQ(trickle.kind, Fault::Kind::TrickleBody);
    EXPECT_EQ(trickle.pieceBytes, 1u);
    EXPECT_EQ(trickle.interval, 1s);
    EXPECT_EQ(trickle.times, 2);
    EXPECT_EQ(trickle.pathPrefix, "/sug");
    // Each is refused: an unknown endpoint, an unknown kind, no kind at all, a negative byte
    // count, an unknown key, and a key without a value.
    for (const char* bad : {"nowhere=huge", "suggest=slow", "suggest", "suggest=huge,bytes=-1",
                            "suggest=huge,colour=red", "suggest=huge,times"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ParseFaultOption(bad), std::invalid_argument);
    }
}

// One search page can be spoiled while the pages around it answer as usual.
TEST(Faults, OnlyTheSearchPageNamedIsSpoiled) {
    FakeMarketplace market;
    auto [endpoint, fault] = ParseFaultOption("mobile_search=status500,page=3");
    EXPECT_EQ(fault.page, 3);
    market.setFault(endpoint, fault);
    const std::string search = market.baseUrl(kMobileSearch) + "/search?q=k&n=20&page=";
    // Page 3 is fetched twice to show a fault without times is not used up. Page 30 shows the
    // match is on the whole page number, not its first digit.
    for (const int page : {1, 2, 3, 4, 3, 30}) {
        SCOPED_TRACE(page);
        const Reply r = fetch(search + std::to_string(page));
        EXPECT_EQ(r.status, page == 3 ? 500 : 200);
        EXPECT_EQ(contains(r.body, "listItem"), page != 3);
    }
    EXPECT_THROW(ParseFaultOption("mobile_search=status500,page=x"), std::invalid_argument);
}

TEST(Catalog, ItemsWhoseTitleOrPicturesTryToLeaveTheFolder) {
    FakeMarketplace market;
    // Item pages come back as GBK, so only ASCII fragments are searched as raw bytes.
    const std::string page = fetch(market.itemPageUrl(kEscapingItemId, false)).body;
    // The page is GBK; the ASCII parts of the title and the addresses are searched as bytes.
    EXPECT_TRUE(contains(page, "/tmp/")) << page.substr(0, 400);
    EXPECT_TRUE(contains(page, "%2e%2e%2f"));
    // The picture list is cut from the page text between the array brackets, then each quoted
    // entry is taken.
    const std::vector<std::string> images =
        allBetween(between(page, "auctionImages    : [", "]"), "\"", "\"");
    ASSERT_EQ(images.size(), std::size(kEscapingPictureTails));
    EXPECT_TRUE(contains(images[0], "_!!"));
    EXPECT_TRUE(contains(images[0], ".jpg/../../../../"));
    // Served as a picture all the same, the request going out as written.
    const std::string address = "https:" + images[3];
    CURLU* parsed = curl_url();
    // CURLU_PATH_AS_IS keeps the dot segments as written; the parse must succeed before the
    // address is fetched.
    ASSERT_EQ(curl_url_set(parsed, CURLUPART_URL, address.c_str(), CURLU_PATH_AS_IS), CURLUE_OK);
    curl_url_cleanup(parsed);
    const Reply served = fetch(address);
    EXPECT_EQ(served.status, 200);
    EXPECT_TRUE(contains(served.headers, "Content-Type: image/jpeg"));

    // A title made of dot segments is served literally at the start of the page title.
    EXPECT_TRUE(contains(fetch(market.itemPageUrl(kDotDotTitleItemId, false)).body, "<title>..-"));
    // The catalog keeps the escaping title unchanged; only the served page is checked above.
    EXPECT_EQ(market.item(kEscapingItemId).title, kEscapingTitle);
}

TEST(Latency, DelaysEveryAnswerOrOneEndpointsAnswers) {
    Options options;
    options.latency = 120ms;
    FakeMarketplace market(options);
    EXPECT_GE(fetch(market.baseUrl(kUpdate) + "/yz/bb.txt").elapsed, 120ms);
    // Setting 0 ms removes the global delay, so the 200 ms seen next comes from the per-endpoint
    // setting alone.
    market.setLatency(0ms);
    market.setLatency(kSuggest, 200ms);
    const Reply slow = fetch(market.baseUrl(kSuggest) + "/sug?q=a&callback=cb");
    EXPECT_GE(slow.elapsed, 200ms);
    // With callback=cb the suggest answer is wrapped in a call to cb.
    EXPECT_EQ(slow.body.rfind("cb(", 0), 0u);
}

TEST(CustomHandler, AnswersWhatItChoosesAndLeavesTheRest) {
    FakeMarketplace market;
    // Returning nullopt hands the request to the endpoint's usual answer, as the second fetch
    // below shows with status 200.
    market.setHandler(kTaobaoItem, [](const LoggedRequest& r) -> std::optional<Answer> {
        if (r.query("id") != "11111111111") {
            return std::nullopt;
        }
        Answer a;
        a.status = 404;
        a.body = "宝贝不存在";
        a.headers = {{"X-Reason", "gone"}};
        return a;
    });
    const Reply gone = fetch(market.itemPageUrl("11111111111", false));
    EXPECT_EQ(gone.status, 404);
    EXPECT_EQ(gone.body, "宝贝不存在");
    EXPECT_NE(gone.headers.find("X-Reason: gone"), std::string::npos);
    EXPECT_EQ(fetch(market.itemPageUrl("22222222222", false)).status, 200);
}

TEST(Stop, EndsPromptlyWhileAnAnswerStalls) {
    // Held by pointer so the test can destroy the market while a request is still stalled in it.
    auto market = std::make_unique<FakeMarketplace>();
    Fault stall;
    stall.kind = Fault::Kind::StallBody;
    stall.stallFor = 60s;
    market->setFault(kMobileSearch, stall);
    Reply reply;
    std::thread client(
        [&, url = market->baseUrl(kMobileSearch) + "/search?q=a"] { reply = fetch(url); });
    // Waits until the stalled request is in flight. The next call checks that waiting for a second
    // request times out with false.
    ASSERT_TRUE(market->waitForRequests(kMobileSearch, 1, 5s));
    EXPECT_FALSE(market->waitForRequests(kMobileSearch, 2, 50ms));
    const auto start = std::chrono::steady_clock::now();
    // Destroying the market must end the stalled answer; the time is measured around the
    // destructor.
    market.reset();
    // A hang here would hold every test fixture that ends with a request in flight.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    client.join();
    // The client sees a failed transfer, since the 60-second stall was cut short.
    EXPECT_NE(reply.code, CURLE_OK);
}

TEST(Threads, ManyClientsAndControlCallsAtOnce) {
    FakeMarketplace market;
    std::atomic<int> ok{0};
    std::vector<std::thread> clients;
    const std::vector<std::string> urls = {
        market.baseUrl(kMobileSearch) + "/search?q=a&page=1",
        market.baseUrl(kSuggest) + "/sug?q=b&callback=cb",
        market.itemPageUrl("523456789012", false),
        market.itemPageUrl("523456789013", true),
        market.baseUrl(kTaobaoRate) +
            "/feedRateList.htm?auctionNumId=523456789012&currentPageNum=2",
        "https://" + market.host(kPictures) + ":" + std::to_string(market.port()) +
            "/imgextra/i1/1/O1CN01m1x523456789012_!!1.jpg",
    };
    // Six threads each make 8 fetches. The index (t + i) % 6 walks every thread through all six
    // addresses, so 48 requests run at once across the endpoints.
    for (int t = 0; t < 6; ++t) {
        clients.emplace_back([&, t] {
            for (int i = 0; i < 8; ++i) {
                if (fetch(urls[static_cast<std::size_t>((t + i) % 6)]).status == 200) {
                    ++ok;
                }
            }
        });
    }
    // Control calls run at the same time as the clients; setItem writes back the same item, so
    // answers stay unchanged while its locking is exercised.
    for (int i = 0; i < 20; ++i) {
        market.setLatency(kSuggest, std::chrono::milliseconds(i % 3));
        market.setItem(market.item("523456789012"));
        (void)market.requests();
    }
    for (auto& c : clients) {
        c.join();
    }
    // Every one of the 48 fetches must succeed, and the log must hold exactly those 48 and nothing
    // from the control calls.
    EXPECT_EQ(ok.load(), 48);
    EXPECT_EQ(market.requests().size(), 48u);
}

TEST(Program, PrintsItsPortWritesTheEndpointsAndStopsOnTerm) {
    const char* program = std::getenv("QUILLET_FAKE_MARKETPLACE");
    if (program == nullptr) {
        GTEST_SKIP() << "QUILLET_FAKE_MARKETPLACE is not set (CTest sets it)";
    }
    ASSERT_TRUE(std::filesystem::exists(program)) << program;
    const auto endpoints = tempPath("endpoints.txt");
    const auto log = tempPath("program-log.jsonl");
    // Only the log is cleared first; the endpoints file is written by the program itself.
    std::filesystem::remove(log);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the pipe's write end. The parent closes its copy after spawning,
    // so the read below sees end of file if the child exits early.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // Port 0 lets the program take a free port, which it reports on its first line of output.
    std::vector<std::string> args = {program,
                                     "--port",
                                     "0",
                                     "--endpoints-file",
                                     endpoints,
                                     "--log",
                                     log,
                                     "--seed",
                                     "7",
                                     "--latency-ms",
                                     "1",
                                     "--fault",
                                     "update=login,times=1",
                                     "--require-login"};
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);

    std::string line;
    char c = 0;
    // Reads one byte at a time up to the first newline, so nothing past the port line is consumed.
    while (::read(out[0], &c, 1) == 1 && c != '\n') {
        line.push_back(c);
    }
    ::close(out[0]);
    ASSERT_EQ(line.rfind("listening on ", 0), 0u) << line;
    // 13 is the length of "listening on ", so the rest of the line is the port.
    const std::string port = line.substr(13);

    std::ifstream in(endpoints);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("update=http://update.localhost:" + port + "\n"), std::string::npos);
    // The one answer the fault spoils, then the usual one.
    EXPECT_TRUE(contains(fetch("http://update.localhost:" + port + "/yz/bb.txt").body,
                         "<form id=\"login-form\""));
    EXPECT_EQ(fetch("http://update.localhost:" + port + "/yz/bb.txt").body, "1.0");
    // The login wall is up: the search sends a client without a login to the login page.
    EXPECT_NE(text.find("login=http://login.taobao.localhost:" + port + "\n"), std::string::npos);
    const std::string search = "http://s.m.taobao.localhost:" + port + "/search?q=a";
    const Reply walled = fetch(search);
    // --require-login sends a search without a login cookie to the login page, passing the
    // original address in the redirect query.
    EXPECT_EQ(walled.status, 302);
    EXPECT_TRUE(contains(walled.headers, "Location: http://login.taobao.localhost:" + port +
                                             "/member/login.jhtml?redirectURL=http%3A%2F%2F"));
    // The same search with a login cookie is answered normally.
    EXPECT_EQ(fetch(search, Request{.headers = {"Cookie: unb=2200000000001"}}).status, 200);

    // SIGTERM must end the program with exit status 0.
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream logIn(log);
    std::string logged;
    std::getline(logIn, logged);
    // The first logged request is the first update fetch, the spoiled one.
    EXPECT_EQ(Json::parse(logged)["target"], "/yz/bb.txt");
    std::filesystem::remove(endpoints);
    std::filesystem::remove(log);

    // A bad option is refused with the usage text and exit code 2.
    for (const char* option : {"--port", "--fault"}) {
        std::vector<char*> bad = {const_cast<char*>(program), const_cast<char*>(option),
                                  const_cast<char*>("many"), nullptr};
        // "many" is not a valid value for either option. Spawned with no file actions, the child
        // keeps the test's stdout.
        ASSERT_EQ(posix_spawn(&pid, program, nullptr, nullptr, bad.data(), environ), 0);
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_EQ(WEXITSTATUS(status), 2);
    }
}

}  // namespace
}  // namespace quillet::fake::test
