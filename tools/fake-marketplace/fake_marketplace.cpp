/*
 * Runs a loopback fake of many marketplace hosts for tests, all on one port. Each request's Host
 * header picks an endpoint from kHosts. handle logs the parsed head, applies latency, the punish
 * page and the login wall, then takes any fault, and builds the answer from a test's handler, the
 * robots code, or the endpoint's default answer. Default answers come from Catalog or from data a
 * test scripted. Impl holds that test-set state behind one mutex, whose condition variable wakes
 * both pauses when the server stops and waiters when a request is logged. The constructor binds
 * and waits until the accept loop runs; the destructor stops it and joins.
 */
#include "fake-marketplace/fake_marketplace.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <thread>

#include "fake-marketplace/answers.h"
#include "fake-marketplace/catalog.h"
#include "fake-marketplace/hostile.h"
#include "fake-marketplace/login.h"
#include "fake-marketplace/pictures.h"
#include "fake-marketplace/robots.h"
#include "fake-marketplace/server.h"

namespace quillet::fake {

namespace {

// One row of the host table: an endpoint name, the fake host name that serves it, and whether the
// real marketplace serves it over https.
struct HostEntry {
    const char* endpoint;
    const char* host;
    bool https;  // served over https by the real marketplace
};

// The constructor puts every host here into the TLS certificate's name list, and endpointForHost
// maps a Host header back through this table. An endpoint missing here has no baseUrl, and every
// request to it gets a 404.
constexpr std::array<HostEntry, 15> kHosts = {{
    {kMobileSearch, "s.m.taobao.localhost", true},
    {kSuggest, "suggest.taobao.localhost", true},
    {kTaobaoItem, "item.taobao.localhost", true},
    {kTmallItem, "detail.tmall.localhost", true},
    {kDesktopSearch, "s.taobao.localhost", true},
    {kTaobaoRate, "rate.taobao.localhost", true},
    {kTmallRate, "rate.tmall.localhost", true},
    {kLogin, kLoginHost, true},
    {kLookupService, "lookup.localhost", true},
    {kUpdate, "update.localhost", false},
    {kHomePage, "home.localhost", false},
    {kPictures, "img.alicdn.localhost", true},
    {kDescription, "desc.alicdn.localhost", true},
    {kTmallPass, kTmallPassHost, true},
    {kRobots, kRobotsHost, true},
}};

// Linear search by endpoint name. It returns nullptr for an unknown name, which host() and
// baseUrl() turn into an empty string.
const HostEntry* entryFor(const std::string& endpoint) {
    for (const auto& e : kHosts) {
        if (endpoint == e.endpoint) {
            return &e;
        }
    }
    return nullptr;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Lowercases the header, cuts off the port, then drops one trailing dot. For example,
// "S.Taobao.Localhost.:8443" becomes "s.taobao.localhost" and maps to kDesktopSearch. An unmatched
// host gives "", and defaultAnswer answers that with a 404.
std::string endpointForHost(const std::string& hostHeader) {
    std::string host = lower(hostHeader);
    // A bracketed IPv6 literal is not cut at its first colon, so it keeps its port and never
    // matches a table host.
    if (!host.empty() && host.front() != '[') {
        host = host.substr(0, host.find(':'));
    }
    if (!host.empty() && host.back() == '.') {
        host.pop_back();
    }
    for (const auto& e : kHosts) {
        if (host == e.host) {
            return e.endpoint;
        }
    }
    return "";
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Decodes form encoding one input character at a time. '+' becomes a space, and '%' becomes a byte
// only when two hex digits follow. For example, "a%2Bb+c" gives "a+b c", and a stray "%zz" is kept
// as it is.
std::string percentDecode(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // i + 2 < size checks that both hex digits exist before they are read; a '%' near the end
        // is copied literally.
        if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
            i += 2;
        } else if (s[i] == '+') {
            out.push_back(' ');
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// Value of a key in an application/x-www-form-urlencoded text.
std::string formValue(const std::string& text, const std::string& key) {
    // The first pair whose decoded name equals key wins. A name with no '=' gives an empty value,
    // and so does a missing key, so callers cannot tell absent from empty. For example,
    // "a=1&b=x%20y" with key "b" gives "x y".
    std::size_t pos = 0;
    // The <= lets the loop look at an empty last piece after a trailing '&'.
    while (pos <= text.size()) {
        std::size_t end = text.find('&', pos);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string pair = text.substr(pos, end - pos);
        const std::size_t eq = pair.find('=');
        if (percentDecode(pair.substr(0, eq)) == key) {
            return eq == std::string::npos ? "" : percentDecode(pair.substr(eq + 1));
        }
        pos = end + 1;
    }
    return "";
}

// std::stoi reads a leading number and ignores the rest, so "12abc" gives 12. Text with no leading
// number, or a number outside int, gives the fallback, as does empty text.
int toInt(const std::string& text, int fallback) {
    if (text.empty()) {
        return fallback;
    }
    try {
        return std::stoi(text);
    } catch (const std::exception&) {
        return fallback;
    }
}

// Empty text is not digits, so an empty id fails every id check that uses this.
bool allDigits(const std::string& s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// An empty prefix matches every string, so a Fault whose pathPrefix is empty applies to every path
// of its endpoint.
bool startsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// Every name=value pair of a request's Cookie lines, in order.
std::vector<std::pair<std::string, std::string>> requestCookies(const LoggedRequest& r) {
    // Duplicate names are all kept, in the order sent, so callers decide which one counts.
    std::vector<std::pair<std::string, std::string>> cookies;
    for (const auto& [name, value] : r.headers) {
        if (lower(name) != "cookie") {
            continue;
        }
        std::size_t pos = 0;
        while (pos < value.size()) {
            std::size_t end = value.find(';', pos);
            if (end == std::string::npos) {
                end = value.size();
            }
            std::string pair = value.substr(pos, end - pos);
            // Only leading spaces are trimmed. A piece without '=' is dropped, and an all-space
            // piece becomes empty and is dropped too.
            pair.erase(0, pair.find_first_not_of(' '));
            const std::size_t eq = pair.find('=');
            if (eq != std::string::npos) {
                cookies.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
            }
            pos = end + 1;
        }
    }
    return cookies;
}

// The endpoints that send a client without a login to the login page when it is required.
bool behindLoginWall(const std::string& endpoint) {
    // Item, picture, suggestion and lookup endpoints are not in this list, so they stay reachable
    // without a login.
    return endpoint == kMobileSearch || endpoint == kDesktopSearch || endpoint == kTaobaoRate ||
           endpoint == kTmallRate;
}

// Parses the raw head bytes itself, so the log keeps each header line's name as sent and the order
// of the lines. The method runs up to the first space and the target lies between the first and
// last space. With fewer than two spaces, the method stays empty and handle falls back to the
// values httplib parsed.
LoggedRequest parseHead(const std::string& raw) {
    LoggedRequest r;
    std::size_t pos = raw.find("\r\n");
    const std::string requestLine = raw.substr(0, pos);
    const std::size_t sp1 = requestLine.find(' ');
    const std::size_t sp2 = requestLine.rfind(' ');
    // sp2 > sp1 fails both when there is no space and when there is only one.
    if (sp1 != std::string::npos && sp2 > sp1) {
        r.method = requestLine.substr(0, sp1);
        r.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    }
    // Header lines end at the first empty line. A line with no colon is skipped, and each value is
    // trimmed of spaces and tabs at both ends.
    while (pos != std::string::npos) {
        const std::size_t start = pos + 2;
        pos = raw.find("\r\n", start);
        // When no further CRLF follows, the rest of the raw text is taken as the last line.
        const std::string line = raw.substr(start, pos == std::string::npos ? pos : pos - start);
        if (line.empty()) {
            break;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        std::string value = line.substr(colon + 1);
        const auto first = value.find_first_not_of(" \t");
        value = first == std::string::npos ? "" : value.substr(first);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
            value.pop_back();
        }
        r.headers.emplace_back(line.substr(0, colon), value);
    }
    return r;
}

// Reads "_60x60q90.jpg"-style size suffixes off a picture name.
bool takeSizeSuffix(std::string& name, int& width, int& height) {
    // Strips one size suffix and reports its size. For example, "abc.jpg_60x60q90.jpg" has spec
    // "60x60q90", so width and height are both 60 and the name becomes "abc.jpg". The caller's
    // next call finds no '_' and stops. A suffix is recognised only when the name ends in ".jpg",
    // ignoring case.
    const std::size_t us = name.rfind('_');
    if (us == std::string::npos || name.size() < us + 4 ||
        lower(name.substr(name.size() - 4)) != ".jpg") {
        return false;
    }
    const std::string spec = name.substr(us + 1, name.size() - 4 - us - 1);
    const std::size_t x = spec.find('x');
    if (x == std::string::npos) {
        return false;
    }
    std::string h = spec.substr(x + 1);
    const std::size_t q = h.find('q');
    if (q != std::string::npos) {
        if (!allDigits(h.substr(q + 1))) {
            return false;
        }
        h = h.substr(0, q);
    }
    // Each side may have at most five digits, which keeps std::stoi within int; both are then
    // clamped to 8..800.
    if (!allDigits(spec.substr(0, x)) || !allDigits(h) || x > 5 || h.size() > 5) {
        return false;
    }
    width = std::clamp(std::stoi(spec.substr(0, x)), 8, 800);
    height = std::clamp(std::stoi(h), 8, 800);
    // The clamp also turns an asked height of exactly 800 into the width.
    if (height >= 800) {
        height = width;  // "_170x10000.jpg" scales by width only
    }
    name.resize(us);
    return true;
}

}  // namespace

// Compares header names case-insensitively and returns the first match's value, or "" when there
// is none.
std::string LoggedRequest::header(const std::string& name) const {
    const std::string wanted = lower(name);
    for (const auto& [n, v] : headers) {
        if (lower(n) == wanted) {
            return v;
        }
    }
    return "";
}

// Returns the names in the order sent, with duplicates and their original case.
std::vector<std::string> LoggedRequest::headerNames() const {
    std::vector<std::string> names;
    for (const auto& h : headers) {
        names.push_back(h.first);
    }
    return names;
}

// Looks in the raw target rather than the parsed path. It returns the decoded first value of the
// key, or "" when there is no query or no such key.
std::string LoggedRequest::query(const std::string& key) const {
    const std::size_t q = target.find('?');
    return q == std::string::npos ? "" : formValue(target.substr(q + 1), key);
}

// Produces one log line. ordered_json keeps this key order, and headers are stored as [name,
// value] pairs so duplicates and their order survive. The dump has no indent, so it stays on one
// line, and the replace handler substitutes invalid UTF-8 in headers or body instead of throwing.
std::string LoggedRequest::toJsonLine() const {
    nlohmann::ordered_json j;
    j["endpoint"] = endpoint;
    j["method"] = method;
    j["target"] = target;
    j["host"] = host;
    j["tls"] = tls;
    auto list = nlohmann::ordered_json::array();
    for (const auto& [n, v] : headers) {
        list.push_back(nlohmann::ordered_json::array({n, v}));
    }
    j["headers"] = std::move(list);
    j["body"] = body;
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// State shared by every worker thread. Whatever a test may change at runtime is guarded by mutex,
// except stopping and requireLogin, which are atomics read without it. catalog locks itself.
struct FakeMarketplace::Impl {
    Options options;
    Site site;
    Catalog catalog;
    // Set under mutex by the destructor so pause's wait predicate cannot check it just before the
    // change and then sleep through the notify. LoopbackServer is also given it.
    std::atomic<bool> stopping{false};
    std::atomic<bool> requireLogin{false};
    std::unique_ptr<LoopbackServer> server;
    std::thread thread;
    std::string certificatePem;
    std::string privateKeyPem;

    mutable std::mutex mutex;
    // Notified on every logged request and on shutdown. pause and waitForRequests wait on it with
    // predicates, so a wake for the other reason only makes them re-check.
    mutable std::condition_variable changed;
    std::chrono::milliseconds latency{0};
    std::map<std::string, std::chrono::milliseconds> endpointLatency;
    std::map<std::string, Fault> faults;
    std::map<std::string, CustomHandler> handlers;
    std::map<std::string, std::vector<SearchPage>> searchPages;
    Clock clock;
    std::map<std::string, ReviewScript> reviewScripts;
    std::map<std::string, SuggestAnswer> suggestions;
    std::map<std::string, std::string> creditAnswers;
    std::map<std::string, std::string> shelfAnswers;
    std::string versionText = "1.0";
    // Tokens handed out by lookup's GET pages. They are never removed, so a cookie stays valid for
    // the server's whole life.
    std::set<std::string> headerTokens;
    std::set<std::string> scriptTokens;
    // Shared by lookup tokens and login session tokens; each increment gives mix or sessionToken a
    // fresh n.
    std::uint64_t tokenCounter = 0;
    std::vector<LoggedRequest> log;
    std::ofstream logFile;
    // Keyed by the full request path, so two sizes of one picture are cached apart.
    std::map<std::string, std::string> pictureCache;
    std::map<std::string, LoginSession> sessions;  // by cookie2
    RobotAccounts robotAccounts;
    std::vector<RobotMessage> robotMessages;

    explicit Impl(Options o) : options(std::move(o)), catalog(options.seed) {}

    // Waits, waking early when the server stops; false when it did.
    bool pause(std::chrono::milliseconds duration) const {
        // A zero or negative wait returns at once without taking the lock.
        if (duration.count() <= 0) {
            return !stopping.load();
        }
        std::unique_lock lock(mutex);
        // wait_for gives true when stopping became true, so the negation means the whole duration
        // passed.
        return !changed.wait_for(lock, duration, [&] { return stopping.load(); });
    }

    // Holds at most one fault per endpoint. It matches when the path starts with pathPrefix and,
    // if page > 0, the "page" query value equals it. A positive times counts down and the fault is
    // erased at zero. For example, times 2 fires on two matching requests. A negative count never
    // changes, so that fault stays until cleared.
    std::optional<Fault> takeFault(const LoggedRequest& r) {
        std::lock_guard lock(mutex);
        auto it = faults.find(r.endpoint);
        if (it == faults.end() || !startsWith(r.path, it->second.pathPrefix) ||
            (it->second.page > 0 && r.query("page") != std::to_string(it->second.page))) {
            return std::nullopt;
        }
        // The copy is taken before the count drops, so the caller sees the count as it was.
        Fault fault = it->second;
        if (it->second.times > 0 && --it->second.times == 0) {
            faults.erase(it);
        }
        return fault;
    }

    // Called before any delay or fault, so even dropped, stalled or walled requests are logged.
    // The file is flushed per line so another process can read it during a test.
    void record(const LoggedRequest& r) {
        std::lock_guard lock(mutex);
        if (options.keepLogInMemory) {
            log.push_back(r);
        }
        if (logFile.is_open()) {
            logFile << r.toJsonLine() << '\n';
            logFile.flush();
        }
        changed.notify_all();
    }

    void handle(const httplib::Request& req, httplib::Response& res);
    void neverAnswer(const Fault& fault);
    void sendHuge(httplib::Response& res, const Fault& fault, Answer a);
    Answer defaultAnswer(const LoggedRequest& r, const httplib::Request& req);
    Answer mobileSearch(const httplib::Request& req);
    // Days since 1970-01-01 UTC by the clock a test set, or by the system's.
    std::int64_t today() const;
    Answer desktopSearch(const httplib::Request& req);
    // A test's review script for the item, if it set one.
    std::optional<ReviewScript> reviewScript(const std::string& id);
    // Counts down the script's answers without a last page; true while there are some left.
    bool takeAnswerWithoutLastPage(const std::string& id);
    Answer taobaoReviews(const httplib::Request& req);
    Answer tmallReviews(const httplib::Request& req);
    Answer lookup(const LoggedRequest& r, const httplib::Request& req);
    // Where the login wall sends a request, or nothing when it lets the request through.
    std::optional<std::string> loginWallRedirect(const LoggedRequest& r) const;
    Answer login(const LoggedRequest& r, const httplib::Request& req);
    // Logs a nick in: sets its cookies on the Taobao domain and goes on to the Tmall pass.
    Answer startSession(const std::string& nick, const std::string& scheme,
                        const std::string& redirectUrl);
    Answer tmallPass(const LoggedRequest& r, const httplib::Request& req);
    Answer picture(const std::string& path);
    // A robot's answer; `accepted` is set when it is the robot's success.
    Answer robots(const LoggedRequest& r, std::optional<RobotMessage>& accepted);
};

namespace {

// Builds an answer with status 200 and an HTML UTF-8 type by default; non-HTML bodies pass their
// own type.
Answer html(std::string body, int status = 200, std::string type = "text/html;charset=UTF-8") {
    Answer a;
    a.status = status;
    a.contentType = std::move(type);
    a.body = std::move(body);
    return a;
}

Answer notFound() {
    return html(notFoundPage(), 404);
}

// A 302 with a fixed body and a Location header; handle adds the Server header.
Answer redirect(const std::string& location) {
    Answer a = html(
        "<html>\r\n<head><title>302 Found</title></head>\r\n<body>\r\n<center><h1>302 "
        "Found</h1></center>\r\n<hr><center>Tengine</center>\r\n</body>\r\n</html>\r\n",
        302);
    a.headers.emplace_back("Location", location);
    return a;
}

}  // namespace

// The order matters. It logs, delays, serves the punish path, applies the login wall, takes the
// fault, then handles faults that cut the connection. Next it builds the answer, applies faults
// that replace or spoil content, and sends the body, possibly through a slow or broken provider.
void FakeMarketplace::Impl::handle(const httplib::Request& req, httplib::Response& res) {
    Connection* connection = currentConnection();
    // The raw head comes from the current connection; without one it is empty, and the method
    // check below falls back to httplib's parse.
    LoggedRequest r = parseHead(connection != nullptr ? connection->rawHead : std::string());
    if (r.method.empty()) {
        r.method = req.method;
        r.target = req.target;
    }
    r.tls = connection != nullptr && connection->tls;
    r.path = req.path;
    r.host = req.get_header_value("Host");
    // The endpoint comes from the Host header, not from the socket, since all hosts share one
    // port.
    r.endpoint = endpointForHost(r.host);
    r.body = req.body;
    record(r);

    std::chrono::milliseconds delay;
    CustomHandler custom;
    {
        std::lock_guard lock(mutex);
        delay = latency;
        if (auto it = endpointLatency.find(r.endpoint); it != endpointLatency.end()) {
            // The delays add up: a global 100 ms plus 50 ms for this endpoint waits 150 ms.
            delay += it->second;
        }
        if (auto it = handlers.find(r.endpoint); it != handlers.end()) {
            custom = it->second;
        }
    }
    // When the server stops during the delay, the connection is dropped with no answer.
    if (!pause(delay)) {
        dropCurrentConnection();
        return;
    }
    const std::string scheme = r.tls ? "https://" : "http://";
    // Served on any host ahead of the login wall and faults, so the follow-up request that a
    // PunishPage fault redirects to always gets the page and does not use up another fault count.
    if (startsWith(r.path, "/_____tmd_____/punish")) {
        const Answer a = html(punishPage(site, r.host));
        res.set_content(a.body, a.contentType);
        return;
    }
    // A request the login wall turns away never reaches the service, nor its faults.
    if (const std::optional<std::string> wall = loginWallRedirect(r)) {
        const Answer a = redirect(*wall);
        res.status = a.status;
        // Walled answers carry the same Server header as every other answer.
        res.set_header("Server", "Tengine");
        for (const auto& [name, value] : a.headers) {
            res.set_header(name, value);
        }
        res.set_content(a.body, a.contentType);
        return;
    }
    // Taking the fault uses up one of its counts, whichever branch below applies it.
    const std::optional<Fault> fault = takeFault(r);
    if (fault && fault->kind == Fault::Kind::DropConnection) {
        dropCurrentConnection();
        return;
    }
    if (fault && fault->kind == Fault::Kind::NeverAnswer) {
        neverAnswer(*fault);
        return;
    }
    if (fault && fault->kind == Fault::Kind::RedirectLoop) {
        // Redirects to the very same address, so a client that follows redirects loops until its
        // own limit.
        res.set_redirect(scheme + r.host + r.target, 302);
        return;
    }
    if (fault && fault->kind == Fault::Kind::PunishPage) {
        // x5secdata is mixed from the seed and the target, so the same address always gets the
        // same value.
        res.set_redirect(scheme + r.host + "/_____tmd_____/punish?x5secdata=" +
                             std::to_string(mix(options.seed, r.target)) + "&x5step=1",
                         302);
        return;
    }

    std::optional<Answer> custom_answer;
    if (custom) {
        custom_answer = custom(r);
    }
    std::optional<RobotMessage> robotMessage;
    // A custom handler that returns nothing falls through to the robots answer or the default one.
    Answer a = custom_answer           ? std::move(*custom_answer)
               : r.endpoint == kRobots ? robots(r, robotMessage)
                                       : defaultAnswer(r, req);
    // These faults replace or change an answer that was already built. The underlying handler has
    // therefore run, with effects such as catalog items remembered or lookup tokens issued.
    if (fault) {
        switch (fault->kind) {
            case Fault::Kind::Status500:
                a = html("<html><body><h1>500 Internal Server Error</h1></body></html>", 500);
                break;
            case Fault::Kind::HtmlErrorPage:
                a = html(htmlErrorPage());
                break;
            case Fault::Kind::TruncatedBody:
                // The body really is shorter, e.g. 1001 bytes become 500, and set_content then
                // sends a length that matches it.
                a.body.resize(a.body.size() / 2);
                break;
            case Fault::Kind::LoginPage:
                a = html(loginPage(site, scheme + r.host + r.target));
                break;
            case Fault::Kind::VerifyPage:
                a = html(verifyPage(site, r.host, r.target));
                break;
            // Keeps the answer's status and headers but swaps in an HTML body, and uses the
            // fault's content type only if it names one.
            case Fault::Kind::PictureIsHtml:
                a.body = htmlErrorPage();
                if (!fault->contentType.empty()) {
                    a.contentType = fault->contentType;
                }
                break;
            case Fault::Kind::RateLimit:
                a = robotRateLimitAnswer(r);
                break;
            default:
                break;
        }
    }
    // A robot has taken a message only when its success answer goes out unspoiled.
    if (robotMessage && !fault) {
        std::lock_guard lock(mutex);
        robotMessages.push_back(std::move(*robotMessage));
    }
    res.status = a.status;
    res.set_header("Server", "Tengine");
    for (const auto& [name, value] : a.headers) {
        res.set_header(name, value);
    }
    // From here on the headers are already set, so the streaming faults below only control the
    // body.
    if (fault && fault->kind == Fault::Kind::HugeBody) {
        sendHuge(res, *fault, std::move(a));
        return;
    }
    if (fault && fault->kind == Fault::Kind::ResetMidBody) {
        // The body is kept alive in a shared_ptr because the provider runs after this function
        // returns. Content-Length announces the full size. With 1000 bytes, 500 are written, then
        // the next call waits 100 ms and resets the connection.
        auto body = std::make_shared<std::string>(std::move(a.body));
        const std::size_t half = body->size() / 2;
        res.set_content_provider(
            body->size(), a.contentType,
            [this, body, half](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset < half) {
                    return sink.write(body->data() + offset, half - offset);
                }
                // Let the half reach the client before the reset overtakes it.
                pause(std::chrono::milliseconds(100));
                resetCurrentConnection();
                return false;
            });
        return;
    }
    if (fault &&
        (fault->kind == Fault::Kind::TrickleBody || fault->kind == Fault::Kind::StallBody)) {
        auto body = std::make_shared<std::string>(std::move(a.body));
        const std::size_t size = body->size();
        if (fault->kind == Fault::Kind::TrickleBody) {
            // A piece size of at least 1 keeps a zero pieceBytes from stalling forever. With a
            // 10-byte body and pieces of 4, it sends 4, 4 and the last 2, waiting interval before
            // each piece after the first.
            const std::size_t piece = std::max<std::size_t>(1, fault->pieceBytes);
            const auto interval = fault->interval;
            res.set_content_provider(size, a.contentType,
                                     [this, body, piece, interval](size_t offset, size_t length,
                                                                   httplib::DataSink& sink) {
                                         // A stop during the wait ends the body there.
                                         if (offset > 0 && !pause(interval)) {
                                             return false;
                                         }
                                         return sink.write(body->data() + offset,
                                                           std::min(piece, length));
                                     });
        } else {
            // Sends the first half, then waits stallFor (less if the server stops) and drops the
            // connection rather than resetting it.
            const std::size_t half = size / 2;
            const auto stallFor = fault->stallFor;
            res.set_content_provider(
                size, a.contentType,
                [this, body, half, stallFor](size_t offset, size_t, httplib::DataSink& sink) {
                    if (offset < half) {
                        return sink.write(body->data() + offset, half - offset);
                    }
                    pause(stallFor);
                    dropCurrentConnection();
                    return false;
                });
        }
        return;
    }
    res.set_content(a.body, a.contentType);
}

// Holds the request open until stallFor passes, the server stops, or the client hangs up, then
// drops the connection. Without a current connection it drops at once.
void FakeMarketplace::Impl::neverAnswer(const Fault& fault) {
    Connection* connection = currentConnection();
    const auto end = std::chrono::steady_clock::now() + fault.stallFor;
    while (connection != nullptr && std::chrono::steady_clock::now() < end &&
           pause(std::chrono::milliseconds(0))) {
        // The client leaving shows as a hang-up of its side (a TLS client's closing alert
        // may come first, so a read would not tell).
        pollfd p{connection->socket, POLLRDHUP, 0};
        // The 50 ms poll timeout also paces the loop, so the stall deadline is checked about every
        // 50 ms.
        if (::poll(&p, 1, 50) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
            break;
        }
    }
    dropCurrentConnection();
}

void FakeMarketplace::Impl::sendHuge(httplib::Response& res, const Fault& fault, Answer a) {
    // The usual answer, then blanks: a page or a picture that stays valid, only far too long.
    auto head = std::make_shared<std::string>(std::move(a.body));
    // hugeBytes is the full body length; a longer usual answer is cut to it.
    const std::uint64_t total = fault.hugeBytes;
    if (head->size() > total) {
        head->resize(static_cast<std::size_t>(total));
    }
    // One shared 64 KiB block of spaces is written over and over after the head.
    auto blanks = std::make_shared<const std::string>(std::size_t{64} << 10, ' ');
    // While the offset lies inside the head, it returns only head bytes, so the blanks start on
    // the next call. With a 1000-byte head and a 200000-byte total, it sends the head, then 64 KiB
    // pieces of blanks, the last one shortened to what remains.
    auto piece = [head, blanks](std::uint64_t offset, std::uint64_t left) -> std::string_view {
        if (offset < head->size()) {
            return std::string_view(*head).substr(static_cast<std::size_t>(offset),
                                                  static_cast<std::size_t>(left));
        }
        return std::string_view(*blanks).substr(
            0, static_cast<std::size_t>(std::min<std::uint64_t>(left, blanks->size())));
    };
    // With announceLength, Content-Length states the full size; otherwise the chunked body ends
    // with sink.done once total bytes are sent.
    if (fault.announceLength) {
        res.set_content_provider(static_cast<size_t>(total), a.contentType,
                                 [piece](size_t offset, size_t length, httplib::DataSink& sink) {
                                     const std::string_view bytes = piece(offset, length);
                                     return sink.write(bytes.data(), bytes.size());
                                 });
        return;
    }
    res.set_chunked_content_provider(
        a.contentType, [piece, total](size_t offset, httplib::DataSink& sink) {
            if (offset >= total) {
                sink.done();
                return true;
            }
            const std::string_view bytes = piece(offset, total - offset);
            return sink.write(bytes.data(), bytes.size());
        });
}

// Routes by endpoint and then by exact path; anything unmatched gets the 404 page.
Answer FakeMarketplace::Impl::defaultAnswer(const LoggedRequest& r, const httplib::Request& req) {
    const std::string& e = r.endpoint;
    const std::string& path = r.path;
    if (e == kMobileSearch) {
        return path == "/search" ? mobileSearch(req) : notFound();
    }
    if (e == kSuggest) {
        if (path != "/sug") {
            return notFound();
        }
        const std::string q = req.get_param_value("q");
        SuggestAnswer answer;
        {
            std::lock_guard lock(mutex);
            auto it = suggestions.find(q);
            // A suggestion answer a test set for this exact keyword wins over the generated one.
            answer = it != suggestions.end() ? it->second : catalog.suggestions(q);
        }
        return html(suggestBody(req.get_param_value("callback"), answer), 200,
                    "text/javascript;charset=UTF-8");
    }
    if (e == kTaobaoItem || e == kTmallItem) {
        const std::string id = req.get_param_value("id");
        if (path != "/item.htm" || !allDigits(id)) {
            return notFound();
        }
        const Item it = catalog.item(id);
        // Item pages are labelled GBK, unlike the UTF-8 search and review answers.
        return html(e == kTaobaoItem ? taobaoItemPage(site, it) : tmallItemPage(site, it), 200,
                    "text/html;charset=GBK");
    }
    if (e == kDescription) {
        const std::size_t end = path.find("/desc.htm");
        if (!startsWith(path, "/i7/") || end == std::string::npos) {
            return notFound();
        }
        // Takes the id from "/i7/<id>/desc.htm": for "/i7/123/desc.htm", end is 7, so the id is
        // "123".
        const std::string id = path.substr(4, end - 4);
        if (!allDigits(id)) {
            return notFound();
        }
        return html(descriptionBody(site, catalog.item(id)), 200,
                    "application/x-javascript;charset=GBK");
    }
    if (e == kPictures) {
        return picture(path);
    }
    if (e == kDesktopSearch) {
        return path == "/search" ? desktopSearch(req) : notFound();
    }
    if (e == kTaobaoRate) {
        return path == "/feedRateList.htm" ? taobaoReviews(req) : notFound();
    }
    if (e == kTmallRate) {
        return path == "/list_detail_rate.htm" ? tmallReviews(req) : notFound();
    }
    if (e == kLookupService) {
        return lookup(r, req);
    }
    if (e == kLogin) {
        return login(r, req);
    }
    if (e == kTmallPass) {
        return tmallPass(r, req);
    }
    if (e == kUpdate) {
        if (path != "/yz/bb.txt") {
            return notFound();
        }
        // Read under the lock because setVersionText may change it at any time.
        std::lock_guard lock(mutex);
        return html(versionText, 200, "text/plain");
    }
    if (e == kHomePage) {
        return path == "/" ? html(homePage()) : notFound();
    }
    return notFound();
}

// q is the keyword, page defaults to 1, and n defaults to 20, clamped to 1..100. Pages a test set
// for the keyword take priority. Otherwise Catalog generates the rows, and the stated page count
// is always kSearchPages.
Answer FakeMarketplace::Impl::mobileSearch(const httplib::Request& req) {
    const std::string keyword = req.get_param_value("q");
    const int page = toInt(req.get_param_value("page"), 1);
    const int perPage = std::clamp(toInt(req.get_param_value("n"), 20), 1, 100);
    // The real search names no charset either: the client takes the UTF-8 body as it comes.
    const std::string json = "application/json";
    std::optional<std::vector<SearchPage>> scripted;
    {
        std::lock_guard lock(mutex);
        if (auto it = searchPages.find(keyword); it != searchPages.end()) {
            scripted = it->second;
        }
    }
    if (scripted) {
        const int pages = static_cast<int>(scripted->size());
        // A page outside the script's range gives an empty result list that still states how many
        // pages there are.
        if (page < 1 || page > pages) {
            return html(mobileSearchBody(site, {}, keyword, pages), 200, json);
        }
        const SearchPage& p = (*scripted)[static_cast<std::size_t>(page - 1)];
        if (p.rawBody) {
            // A raw body is sent as it is, with the scripted page's status.
            return html(*p.rawBody, p.status, json);
        }
        return html(mobileSearchBody(site, p.items, keyword, pages), p.status, json);
    }
    std::vector<SearchItem> rows;
    // today() lets the clock a test set move the items whose rank follows the date.
    for (const auto& row : catalog.searchRows(keyword, page, perPage, today())) {
        rows.push_back(Catalog::searchItem(catalog.item(row.id), row.paid, row.withCommentCount));
    }
    return html(mobileSearchBody(site, rows, keyword, Catalog::kSearchPages), 200, json);
}

// Copies the clock under the lock and calls it outside. Flooring to whole days means 1970-01-02
// 05:00 UTC gives 1, and times before 1970 round down to negative days.
std::int64_t FakeMarketplace::Impl::today() const {
    Clock now;
    {
        std::lock_guard lock(mutex);
        now = clock;
    }
    const auto at = now ? now() : std::chrono::system_clock::now();
    return std::chrono::floor<std::chrono::days>(at).time_since_epoch().count();
}

// s is a result offset, not a page. s=88 gives page 2 (0-based) with 44 per page, and a negative s
// counts as 0. Pages from kSearchPages on are empty.
Answer FakeMarketplace::Impl::desktopSearch(const httplib::Request& req) {
    constexpr int kPerPage = 44;
    const std::string query = req.get_param_value("q");
    const int page = std::max(0, toInt(req.get_param_value("s"), 0)) / kPerPage;
    std::vector<Item> auctions;
    if (page < Catalog::kSearchPages) {
        for (const auto& id : catalog.desktopIds(query, page, kPerPage)) {
            auctions.push_back(catalog.item(id));
        }
        // If the query equals the exact title of an item met before, and that item's
        // desktopSearchPage is this page, it replaces the result at slot mix(seed, id) % 44. Each
        // page of that query therefore puts it in the same slot.
        if (auto id = catalog.idForTitle(query)) {
            const Item target = catalog.item(*id);
            if (target.desktopSearchPage == page) {
                auctions[mix(options.seed, target.id) % kPerPage] = target;
            }
        }
    }
    return html(desktopSearchPage(site, query, auctions));
}

// Counts reviews across every scripted page; it is used as the total when the script gives none.
static int scriptedReviewCount(const ReviewScript& script) {
    int count = 0;
    for (const auto& p : script.pages) {
        count += static_cast<int>(p.reviews.size());
    }
    return count;
}

// Returns a copy so the review handlers can use it without holding the lock.
std::optional<ReviewScript> FakeMarketplace::Impl::reviewScript(const std::string& id) {
    std::lock_guard lock(mutex);
    if (auto it = reviewScripts.find(id); it != reviewScripts.end()) {
        return it->second;
    }
    return std::nullopt;
}

// With withoutLastPage 2, the first two answers omit the last page number and every later one
// includes it.
bool FakeMarketplace::Impl::takeAnswerWithoutLastPage(const std::string& id) {
    std::lock_guard lock(mutex);
    auto it = reviewScripts.find(id);
    if (it == reviewScripts.end() || it->second.withoutLastPage <= 0) {
        return false;
    }
    --it->second.withoutLastPage;
    return true;
}

// currentPageNum is at least 1 and pageSize is 1..100, default 20. The callback defaults to
// "jsonp". A script, when set, decides the answer; otherwise reviews come from Catalog.
Answer FakeMarketplace::Impl::taobaoReviews(const httplib::Request& req) {
    const std::string id = req.get_param_value("auctionNumId");
    const int page = std::max(1, toInt(req.get_param_value("currentPageNum"), 1));
    const int pageSize = std::clamp(toInt(req.get_param_value("pageSize"), 20), 1, 100);
    std::string callback = req.get_param_value("callback");
    if (callback.empty()) {
        callback = "jsonp";
    }
    const std::string type = "application/javascript;charset=UTF-8";
    if (std::optional<ReviewScript> script = reviewScript(id)) {
        const int count = scriptedReviewCount(*script);
        std::vector<Review> reviews;
        // A page past the script's end gets no reviews but still states the total.
        if (page <= static_cast<int>(script->pages.size())) {
            const ReviewPage& p = script->pages[static_cast<std::size_t>(page - 1)];
            if (p.rawBody) {
                return html(*p.rawBody, 200, type);
            }
            reviews = p.reviews;
        }
        return html(taobaoReviewsBody(callback, script->total.value_or(count), page, pageSize,
                                      reviews, options.seed),
                    200, type);
    }
    // An unscripted id that is not all digits gets an answer with zero reviews rather than a 404.
    if (!allDigits(id)) {
        return html(taobaoReviewsBody(callback, 0, page, pageSize, {}, options.seed), 200, type);
    }
    const auto all = catalog.reviews(catalog.item(id), site.pictureBase());
    // Slices [(page-1)*pageSize, +pageSize), clipped to the list. With 45 reviews and 20 per page,
    // page 3 is 40..45, and page 4 clips to 45..45, which is empty.
    const std::size_t from = std::min(all.size(), static_cast<std::size_t>((page - 1) * pageSize));
    const std::size_t to = std::min(all.size(), from + static_cast<std::size_t>(pageSize));
    return html(taobaoReviewsBody(callback, static_cast<int>(all.size()), page, pageSize,
                                  std::vector<Review>(all.begin() + static_cast<long>(from),
                                                      all.begin() + static_cast<long>(to)),
                                  options.seed),
                200, type);
}

// Same shape as taobaoReviews, but the page size is fixed at 20 and the answer carries a last page
// number instead of a page size.
Answer FakeMarketplace::Impl::tmallReviews(const httplib::Request& req) {
    constexpr int kPageSize = 20;
    const std::string id = req.get_param_value("itemId");
    const int page = std::max(1, toInt(req.get_param_value("currentPage"), 1));
    std::string callback = req.get_param_value("callback");
    if (callback.empty()) {
        callback = "jsonp";
    }
    const std::string type = "application/javascript;charset=UTF-8";
    if (std::optional<ReviewScript> script = reviewScript(id)) {
        const int count = scriptedReviewCount(*script);
        std::vector<Review> reviews;
        if (page <= static_cast<int>(script->pages.size())) {
            const ReviewPage& p = script->pages[static_cast<std::size_t>(page - 1)];
            if (p.rawBody) {
                return html(*p.rawBody, 200, type);
            }
            reviews = p.reviews;
        }
        // The script's lastPage wins over its number of pages.
        std::optional<int> lastPage =
            script->lastPage.value_or(static_cast<int>(script->pages.size()));
        // Only reached when the page is not a raw body, so raw pages do not use up the count of
        // answers without a last page.
        if (takeAnswerWithoutLastPage(id)) {
            lastPage.reset();
        }
        return html(tmallReviewsBody(callback, lastPage, page, count, reviews, options.seed), 200,
                    type);
    }
    if (!allDigits(id)) {
        // A non-numeric id gets last page 1 and zero reviews.
        return html(tmallReviewsBody(callback, 1, page, 0, {}, options.seed), 200, type);
    }
    const auto all = catalog.reviews(catalog.item(id), site.pictureBase());
    const int total = static_cast<int>(all.size());
    // This is the ceiling of total/20 but at least 1: 45 reviews give 3 pages, and 0 give 1.
    const int lastPage = std::max(1, (total + kPageSize - 1) / kPageSize);
    const std::size_t from = std::min(all.size(), static_cast<std::size_t>((page - 1) * kPageSize));
    const std::size_t to = std::min(all.size(), from + kPageSize);
    return html(tmallReviewsBody(callback, lastPage, page, total,
                                 std::vector<Review>(all.begin() + static_cast<long>(from),
                                                     all.begin() + static_cast<long>(to)),
                                 options.seed),
                200, type);
}

// A two-step check. A GET of a query page hands out fresh tokens: one in a PHPSESSID cookie and
// one inside the page as "lk_verify=...". A later POST must carry both as cookies. Any issued
// tokens pass, so tokens from different pages can be mixed.
Answer FakeMarketplace::Impl::lookup(const LoggedRequest& r, const httplib::Request& req) {
    const std::string& path = r.path;
    if (r.method == "GET" && (path == "/credit2" || path == "/shelf/index/init")) {
        std::string header;
        std::string script;
        {
            std::lock_guard lock(mutex);
            const std::uint64_t n = ++tokenCounter;
            header = std::to_string(mix(options.seed, "header", n));
            script = std::to_string(mix(options.seed, "script", n));
            headerTokens.insert(header);
            scriptTokens.insert(script);
        }
        Answer a =
            html(lookupPage(path == "/credit2" ? "信誉查询" : "上下架查询", "lk_verify=" + script));
        a.headers.emplace_back("Set-Cookie", "PHPSESSID=" + header + "; path=/");
        return a;
    }
    const bool credit = path == "/credit2/index/get";
    if (r.method != "POST" || (!credit && path != "/shelf/index/get")) {
        return notFound();
    }
    // The service answers only a client that carries both cookies its page set.
    const auto cookies = requestCookies(r);
    bool headerOk = false;
    bool scriptOk = false;
    {
        std::lock_guard lock(mutex);
        for (const auto& [n, v] : cookies) {
            headerOk = headerOk || (n == "PHPSESSID" && headerTokens.contains(v));
            scriptOk = scriptOk || (n == "lk_verify" && scriptTokens.contains(v));
        }
    }
    const std::string type = "application/json;charset=UTF-8";
    // A failed check still answers 200, with the error body.
    if (!headerOk || !scriptOk) {
        return html(lookupErrorBody(), 200, type);
    }
    // For credit, the order is a body a test set for the account, then namedCreditBody, then one
    // generated from Catalog::account.
    if (credit) {
        const std::string account = formValue(req.body, "account");
        {
            std::lock_guard lock(mutex);
            if (auto it = creditAnswers.find(account); it != creditAnswers.end()) {
                return html(it->second, 200, type);
            }
        }
        if (auto named = namedCreditBody(account)) {
            return html(*named, 200, type);
        }
        return html(creditBody(catalog.account(account)), 200, type);
    }
    const std::string goodid = formValue(req.body, "goodid");
    {
        std::lock_guard lock(mutex);
        if (auto it = shelfAnswers.find(goodid); it != shelfAnswers.end()) {
            return html(it->second, 200, type);
        }
    }
    // A goodid that is not all digits gets the shelf body with no item; answers a test set are
    // checked before this, so they may use any goodid.
    if (!allDigits(goodid)) {
        return html(shelfBody(site, nullptr), 200, type);
    }
    const Item item = catalog.item(goodid);
    if (auto named = namedShelfBody(site, item)) {
        return html(*named, 200, type);
    }
    return html(shelfBody(site, &item), 200, type);
}

// Only active while requireLogin is on and for walled endpoints. Any non-empty "unb" cookie
// passes, and its value is not checked against sessions. The redirect keeps the request's scheme
// and carries the percent-encoded original address. r.host is as sent, port included, so the
// client comes back to the same address.
std::optional<std::string> FakeMarketplace::Impl::loginWallRedirect(const LoggedRequest& r) const {
    if (!requireLogin.load() || !behindLoginWall(r.endpoint)) {
        return std::nullopt;
    }
    for (const auto& [name, value] : requestCookies(r)) {
        if (name == "unb" && !value.empty()) {
            return std::nullopt;
        }
    }
    const std::string scheme = r.tls ? "https://" : "http://";
    return scheme + site.hostPort(kLoginHost) + kLoginPagePath +
           "?redirectURL=" + percentEncode(scheme + r.host + r.target);
}

Answer FakeMarketplace::Impl::login(const LoggedRequest& r, const httplib::Request& req) {
    const std::string scheme = r.tls ? "https://" : "http://";
    const std::string& path = r.path;
    // Any non-empty id and password log in. An empty one shows the login page again with an error
    // message and the same redirect.
    if (r.method == "POST" && path == kLoginPostPath) {
        const std::string id = formValue(r.body, "fm-login-id");
        const std::string password = formValue(r.body, "fm-login-password");
        const std::string back = formValue(r.body, "redirectURL");
        if (id.empty() || password.empty()) {
            return html(loginPage(site, back, "请输入账户名和密码"));
        }
        return startSession(id, scheme, back);
    }
    if (r.method != "GET") {
        return notFound();
    }
    const std::string back = req.get_param_value("redirectURL");
    if (path == kLoginPagePath) {
        return html(loginPage(site, back));
    }
    if (path == kQrCodePagePath) {
        return html(qrCodePage(scheme + site.hostPort(kLoginHost), back));
    }
    if (path == kQrLoginPath) {
        // The QR path logs in at once as the fixed kQrLoginNick, with no scan step.
        return startSession(kQrLoginNick, scheme, back);
    }
    if (path == kLoginDonePath) {
        return html(loginDonePage(back));
    }
    return notFound();
}

// The session is stored under a cookie2 made from the seed and a fresh counter value, so every
// login gets its own token. The answer redirects to the pass host and sets the session's cookies
// for the Taobao cookie domain.
Answer FakeMarketplace::Impl::startSession(const std::string& nick, const std::string& scheme,
                                           const std::string& redirectUrl) {
    LoginSession session;
    session.unb = LoginUserNumber(nick);
    session.nick = nick;
    {
        std::lock_guard lock(mutex);
        session.cookie2 = sessionToken(options.seed, ++tokenCounter);
        sessions[session.cookie2] = session;
    }
    // The pass host learns the session from its token in the address, as the real one does.
    std::string pass =
        scheme + site.hostPort(kTmallPassHost) + kTmallPassPath + "?cookie2=" + session.cookie2;
    if (!redirectUrl.empty()) {
        pass += "&redirectURL=" + percentEncode(redirectUrl);
    }
    Answer a = redirect(pass);
    for (auto& cookie :
         sessionCookies(session, kTaobaoCookieDomain, std::chrono::system_clock::now())) {
        a.headers.emplace_back("Set-Cookie", std::move(cookie));
    }
    return a;
}

// An unknown or missing cookie2 sends the client back to the login page, keeping its redirect. A
// known one sets the session's cookies for the Tmall cookie domain and goes on to the done page.
// Sessions are never removed, so a pass address works again later.
Answer FakeMarketplace::Impl::tmallPass(const LoggedRequest& r, const httplib::Request& req) {
    if (r.path != kTmallPassPath) {
        return notFound();
    }
    const std::string scheme = r.tls ? "https://" : "http://";
    const std::string login = scheme + site.hostPort(kLoginHost);
    const std::string back = req.get_param_value("redirectURL");
    std::optional<LoginSession> session;
    {
        std::lock_guard lock(mutex);
        if (auto it = sessions.find(req.get_param_value("cookie2")); it != sessions.end()) {
            session = it->second;
        }
    }
    const std::string backQuery = back.empty() ? "" : "?redirectURL=" + percentEncode(back);
    if (!session) {
        return redirect(login + kLoginPagePath + backQuery);
    }
    Answer a = redirect(login + kLoginDonePath + backQuery);
    for (auto& cookie :
         sessionCookies(*session, kTmallCookieDomain, std::chrono::system_clock::now())) {
        a.headers.emplace_back("Set-Cookie", std::move(cookie));
    }
    return a;
}

Answer FakeMarketplace::Impl::picture(const std::string& path) {
    // The escaping item's pictures end in anything but an extension; they are JPEG all the same.
    const bool escaping =
        path.find(std::string("x") + kEscapingItemId + "_!!") != std::string::npos;
    // A normal name is the last path segment; an escaping one starts at its "O1CN01" mark.
    std::string name =
        escaping ? path.substr(path.find("O1CN01")) : path.substr(path.rfind('/') + 1);
    int width = 0;
    int height = 0;
    bool thumbnail = false;
    // Strips size suffixes until none is left. A thumbnail is always sent as JPEG, whatever
    // extension is left.
    while (takeSizeSuffix(name, width, height)) {
        thumbnail = true;
    }
    const std::size_t dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : lower(name.substr(dot + 1));
    PictureFormat format = PictureFormat::Jpeg;
    std::string type = "image/jpeg";
    if (!thumbnail) {
        if (ext == "png") {
            format = PictureFormat::Png;
            type = "image/png";
        } else if (ext == "gif") {
            format = PictureFormat::Gif;
            type = "image/gif";
        } else if (ext != "jpg" && ext != "jpeg" && !escaping) {
            return notFound();
        }
    }
    char kind = 'x';
    int number = 1;
    // The letter after "O1CN01" is the kind and up to five digits after it the number, default 1.
    // For example, "O1CN01m3abc.png" gives kind 'm' and number 3, so a 320x320 PNG.
    if (const std::size_t at = name.find("O1CN01");
        at != std::string::npos && at + 6 < name.size()) {
        kind = name[at + 6];
        std::size_t end = at + 7;
        while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end])) != 0 &&
               end < at + 12) {
            ++end;
        }
        number = toInt(name.substr(at + 7, end - at - 7), 1);
    }
    // Full-size pictures take their size from the kind; thumbnails keep the size their suffix
    // asked for.
    if (!thumbnail) {
        switch (kind) {
            case 'm':
                width = height = 320;
                break;
            case 'd':
                width = 480;
                height = 240;
                break;
            case 'r':
                width = height = 240;
                break;
            default:
                width = height = 160;
        }
    }
    Answer a;
    a.contentType = type;
    {
        std::lock_guard lock(mutex);
        // Two threads may render the same path at once; emplace keeps whichever body arrived
        // first.
        if (auto it = pictureCache.find(path); it != pictureCache.end()) {
            a.body = it->second;
            return a;
        }
    }
    // The pattern is seeded from the name without its size suffix, so every size of one picture is
    // drawn from the same seed.
    a.body = encodePicture(drawPicture(mix(options.seed, name), number, width, height), format);
    std::lock_guard lock(mutex);
    // Once the cache holds more than 4096 entries it is emptied whole, not trimmed.
    if (pictureCache.size() > 4096) {
        pictureCache.clear();
    }
    pictureCache.emplace(path, a.body);
    return a;
}

// Copies the accounts and clock under the lock, then lets robotAnswer work without it.
Answer FakeMarketplace::Impl::robots(const LoggedRequest& r,
                                     std::optional<RobotMessage>& accepted) {
    RobotAccounts accounts;
    Clock now;
    {
        std::lock_guard lock(mutex);
        accounts = robotAccounts;
        now = clock;
    }
    return robotAnswer(r, accounts, now ? now() : std::chrono::system_clock::now(), accepted);
}

FakeMarketplace::FakeMarketplace(Options options)
    : impl_(std::make_unique<Impl>(std::move(options))) {
    Impl& d = *impl_;
    // Copies the options that tests can later change into their runtime fields.
    d.latency = d.options.latency;
    d.requireLogin = d.options.requireLogin;
    d.site.https = d.options.httpsEndpoints;
    d.site.tmallTitleDomain = d.options.tmallTitleDomain;
    if (!d.options.logFile.empty()) {
        // The log is opened for append, so several servers or runs can share one file; a file that
        // cannot be opened makes the constructor throw.
        d.logFile.open(d.options.logFile, std::ios::app | std::ios::binary);
        if (!d.logFile) {
            throw std::runtime_error("cannot open the request log " + d.options.logFile.string());
        }
    }
    std::vector<std::string> hostNames;
    for (const auto& e : kHosts) {
        hostNames.emplace_back(e.host);
    }
    // The certificate is made for every host name in kHosts, so TLS clients can reach each fake
    // host by name.
    const TlsIdentity& identity = tlsIdentity(hostNames);
    d.certificatePem = identity.certificatePem;
    d.privateKeyPem = identity.privateKeyPem;
    d.server = std::make_unique<LoopbackServer>(identity.context.get(), d.stopping);
    // Clients keep connections open; enough workers that idle ones never starve a test.
    d.server->new_task_queue = [] { return new httplib::ThreadPool(32); };
    d.server->set_keep_alive_max_count(100);
    d.server->set_payload_max_length(16 * 1024 * 1024);
    // Captures Impl by reference; impl_ owns it through a unique_ptr, so its address stays fixed
    // while the server thread runs.
    auto handler = [&d](const httplib::Request& req, httplib::Response& res) {
        d.handle(req, res);
    };
    d.server->Get(".*", handler);
    d.server->Post(".*", handler);
    d.server->Put(".*", handler);
    d.server->Delete(".*", handler);
    d.server->Options(".*", handler);
    // Port 0 asks for any free port. bind_to_any_port gives -1 on failure, and a failed fixed bind
    // is turned into -1 too, so both make the constructor throw.
    const int port =
        d.options.port == 0
            ? d.server->bind_to_any_port(d.options.bindAddress)
            : (d.server->bind_to_port(d.options.bindAddress, d.options.port) ? d.options.port : -1);
    if (port <= 0) {
        throw std::runtime_error("cannot listen on " + d.options.bindAddress + " port " +
                                 std::to_string(d.options.port));
    }
    d.site.port = port;
    d.thread = std::thread([&d] { d.server->listen_after_bind(); });
    // stop() is only heard once the accept loop runs; wait for it so a quick destructor
    // cannot be missed.
    while (!d.server->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// stopping is set under the mutex, then the condition variable is notified, so every pause wakes
// and returns false before the server is stopped and its thread joined.
FakeMarketplace::~FakeMarketplace() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->changed.notify_all();
    impl_->server->stop();
    impl_->thread.join();
}

int FakeMarketplace::port() const {
    return impl_->site.port;
}

// Gives the host name alone, without port or scheme, or "" for an unknown endpoint.
std::string FakeMarketplace::host(const std::string& endpoint) const {
    const HostEntry* e = entryFor(endpoint);
    return e != nullptr ? e->host : "";
}

// Uses https only when the option is on and the table marks the endpoint https, so kUpdate and
// kHomePage are always plain http.
std::string FakeMarketplace::baseUrl(const std::string& endpoint) const {
    const HostEntry* e = entryFor(endpoint);
    if (e == nullptr) {
        return "";
    }
    const bool https = impl_->options.httpsEndpoints && e->https;
    return std::string(https ? "https://" : "http://") + impl_->site.hostPort(e->host);
}

// Writes key=URL lines, with tmall_title_domain between the two groups. kPictures, kDescription,
// kTmallPass and kRobots are not listed.
std::string FakeMarketplace::endpointsFileText() const {
    std::string text;
    for (const char* key : {kMobileSearch, kSuggest, kTaobaoItem, kTmallItem}) {
        text += std::string(key) + "=" + baseUrl(key) + "\n";
    }
    text += "tmall_title_domain=" + impl_->options.tmallTitleDomain + "\n";
    for (const char* key :
         {kDesktopSearch, kTaobaoRate, kTmallRate, kLogin, kLookupService, kUpdate, kHomePage}) {
        text += std::string(key) + "=" + baseUrl(key) + "\n";
    }
    return text;
}

void FakeMarketplace::writeEndpointsFile(const std::filesystem::path& path) const {
    // Any existing file is replaced; a file that cannot be opened or written makes the flush fail
    // and throws.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << endpointsFileText();
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string FakeMarketplace::certificatePem() const {
    return impl_->certificatePem;
}

std::string FakeMarketplace::privateKeyPem() const {
    return impl_->privateKeyPem;
}

// The id is appended as given, without percent-encoding.
std::string FakeMarketplace::itemPageUrl(const std::string& id, bool tmall) const {
    return baseUrl(tmall ? kTmallItem : kTaobaoItem) + "/item.htm?id=" + id;
}

void FakeMarketplace::setLatency(std::chrono::milliseconds latency) {
    std::lock_guard lock(impl_->mutex);
    impl_->latency = latency;
}

void FakeMarketplace::setLatency(const std::string& endpoint, std::chrono::milliseconds latency) {
    std::lock_guard lock(impl_->mutex);
    impl_->endpointLatency[endpoint] = latency;
}

void FakeMarketplace::setClock(Clock clock) {
    std::lock_guard lock(impl_->mutex);
    impl_->clock = std::move(clock);
}

// An atomic store with no lock; requests that check the wall after this see the new setting.
void FakeMarketplace::setRequireLogin(bool required) {
    impl_->requireLogin = required;
}

// One fault per endpoint: a new one replaces the old, and times 0 removes it.
void FakeMarketplace::setFault(const std::string& endpoint, Fault fault) {
    std::lock_guard lock(impl_->mutex);
    if (fault.times == 0) {
        impl_->faults.erase(endpoint);
    } else {
        impl_->faults[endpoint] = std::move(fault);
    }
}

void FakeMarketplace::clearFault(const std::string& endpoint) {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.erase(endpoint);
}

void FakeMarketplace::clearFaults() {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.clear();
}

// Replaces any earlier handler for the endpoint; handle copies it per request, so a request
// already running keeps the old one.
void FakeMarketplace::setHandler(const std::string& endpoint, CustomHandler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->handlers[endpoint] = std::move(handler);
}

// Returns a copy. It is empty when keepLogInMemory is off, since record then writes only to the
// file.
std::vector<LoggedRequest> FakeMarketplace::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->log;
}

std::vector<LoggedRequest> FakeMarketplace::requests(const std::string& endpoint) const {
    std::lock_guard lock(impl_->mutex);
    std::vector<LoggedRequest> out;
    std::copy_if(impl_->log.begin(), impl_->log.end(), std::back_inserter(out),
                 [&](const LoggedRequest& r) { return r.endpoint == endpoint; });
    return out;
}

void FakeMarketplace::clearLog() {
    std::lock_guard lock(impl_->mutex);
    impl_->log.clear();
}

// Counts in-memory log entries since the last clearLog, all of them when endpoint is empty. It
// re-checks on each logged request and gives false if the timeout passes first. It can only
// succeed while keepLogInMemory is on.
bool FakeMarketplace::waitForRequests(const std::string& endpoint, std::size_t count,
                                      std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] {
        return static_cast<std::size_t>(
                   std::count_if(impl_->log.begin(), impl_->log.end(), [&](const LoggedRequest& r) {
                       return endpoint.empty() || r.endpoint == endpoint;
                   })) >= count;
    });
}

Item FakeMarketplace::item(const std::string& id) const {
    return impl_->catalog.item(id);
}

void FakeMarketplace::setItem(Item item) {
    impl_->catalog.setItem(std::move(item));
}

// Always includes the comment count, the default of Catalog::searchItem.
SearchItem FakeMarketplace::searchItem(const std::string& id, bool paid) const {
    return Catalog::searchItem(impl_->catalog.item(id), paid);
}

void FakeMarketplace::setSearchPages(const std::string& keyword, std::vector<SearchPage> pages) {
    std::lock_guard lock(impl_->mutex);
    impl_->searchPages[keyword] = std::move(pages);
}

// Wraps each item list in a SearchPage whose other fields keep their defaults.
void FakeMarketplace::setSearchPages(const std::string& keyword,
                                     std::vector<std::vector<SearchItem>> pages) {
    std::vector<SearchPage> scripted;
    for (auto& items : pages) {
        SearchPage page;
        page.items = std::move(items);
        scripted.push_back(std::move(page));
    }
    setSearchPages(keyword, std::move(scripted));
}

void FakeMarketplace::setReviews(const std::string& itemId, ReviewScript script) {
    std::lock_guard lock(impl_->mutex);
    impl_->reviewScripts[itemId] = std::move(script);
}

void FakeMarketplace::setSuggestions(const std::string& keyword, SuggestAnswer answer) {
    std::lock_guard lock(impl_->mutex);
    impl_->suggestions[keyword] = std::move(answer);
}

void FakeMarketplace::setCreditAnswer(const std::string& account, std::string body) {
    std::lock_guard lock(impl_->mutex);
    impl_->creditAnswers[account] = std::move(body);
}

void FakeMarketplace::setShelfAnswer(const std::string& goodid, std::string body) {
    std::lock_guard lock(impl_->mutex);
    impl_->shelfAnswers[goodid] = std::move(body);
}

void FakeMarketplace::setVersionText(std::string text) {
    std::lock_guard lock(impl_->mutex);
    impl_->versionText = std::move(text);
}

void FakeMarketplace::setRobotAccounts(RobotAccounts accounts) {
    std::lock_guard lock(impl_->mutex);
    impl_->robotAccounts = std::move(accounts);
}

RobotAccounts FakeMarketplace::robotAccounts() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->robotAccounts;
}

// Joins the robots base address with the target for this service, built from the current robot
// accounts.
std::string FakeMarketplace::robotWebhook(RobotService service) const {
    return baseUrl(kRobots) + robotWebhookTarget(service, robotAccounts());
}

std::vector<RobotMessage> FakeMarketplace::robotMessages() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->robotMessages;
}

}  // namespace quillet::fake
