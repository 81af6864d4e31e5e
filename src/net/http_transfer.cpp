#include "net/http_transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "net/curl_shared.h"
#include "net/marketplace_hosts.h"
#include "net/network_settings.h"
#include "net/session.h"
#include "net/stop_token.h"
#include "text/cookies.h"
#include "text/text_between.h"
#include "text/text_util.h"

namespace quillet::net {

namespace {

using Clock = std::chrono::steady_clock;

// Headers beyond this size are an attack, not an answer.
constexpr std::size_t kMaxHeaderBytes = std::size_t{1} << 20;
// How often a running transfer looks at the stop flag and the idle clock.
constexpr int kPollMs = 25;

std::atomic<std::size_t> maxBodyForTesting{0};
std::atomic<long> deadlineForTesting{0};
// A body of unknown length grows through capacities of the limit halved k times, so that its
// last step (half the limit to the limit) never copies more than the limit holds; doubling
// from std::string's own sizes would pass the limit by nearly as much again.
constexpr std::size_t kMinBodyCapacity = std::size_t{16} << 10;

// One multi handle per thread keeps that thread's connections alive between requests; the easy
// handle is reset before each use, so no option, cookie or credential carries over.
struct ThreadHandles {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    ThreadHandles() = default;
    ThreadHandles(const ThreadHandles&) = delete;
    ThreadHandles& operator=(const ThreadHandles&) = delete;
    ~ThreadHandles() {
        if (easy != nullptr) {
            curl_easy_cleanup(easy);
        }
        if (multi != nullptr) {
            curl_multi_cleanup(multi);
        }
    }
};

thread_local ThreadHandles threadHandles;

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

bool append(Slist& list, const char* line) {
    curl_slist* grown = curl_slist_append(list.get(), line);
    if (grown == nullptr) {
        return false;
    }
    list.release();
    list.reset(grown);
    return true;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

std::string_view trimSpaceTab(std::string_view text) {
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string_view headerName(std::string_view line) {
    return trimSpaceTab(line.substr(0, line.find(':')));
}

bool hasHeader(const std::vector<std::string>& lines, std::string_view name) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return equalsIgnoreCase(headerName(line), name);
    });
}

enum class Stage {
    Connecting,   // no connection for the current request yet
    Requesting,   // connected; the request is going out or the answer header is coming in
    HeadersDone,  // the final answer header arrived; the body follows
};

struct TransferState {
    const TransferRequest* request = nullptr;
    std::size_t maxBody = kMaxBodyBytes;
    Stage stage = Stage::Connecting;
    // The kept header block of the current answer: only whole CR LF lines without a stray CR
    // or LF inside (see onHeader).
    std::string headers;
    // Where libcurl split a line at a bare LF: the part so far, waiting for its CR LF.
    std::string partialLine;
    bool atAnswerStart = true;  // the next line libcurl hands over is a status line
    bool bareLfLines = false;   // this answer ends its lines with LF alone
    bool locationSeen = false;  // libcurl saw a Location line (and may follow it)
    Bytes body;
    // The job's budget (or this transfer's own) and what this body has taken from it.
    BodyBudget* budget = nullptr;
    std::size_t charged = 0;
    bool tooLarge = false;
    bool stopped = false;
    Clock::time_point lastActivity = Clock::now();
    curl_off_t lastUp = 0;
    curl_off_t lastDown = 0;
    CURL* easy = nullptr;
};

long statusOf(std::string_view headers) {
    // "HTTP/1.1 200 OK": the digits after the first space.
    std::size_t space = headers.find(' ');
    long code = 0;
    for (std::size_t i = space + 1; space != std::string_view::npos && i < headers.size(); ++i) {
        if (headers[i] < '0' || headers[i] > '9') {
            break;
        }
        code = code * 10 + (headers[i] - '0');
        if (code > 999) {
            break;
        }
    }
    return code;
}

// Takes from the budget what the body needs beyond what it holds already.
bool chargeUpTo(TransferState& state, std::size_t bytes) {
    if (bytes <= state.charged) {
        return true;
    }
    if (!state.budget->take(bytes - state.charged, state.maxBody)) {
        return false;
    }
    state.charged = bytes;
    return true;
}

// The length the final answer announces for its body; -1 when it announces none or its body
// is not framed by it (a HEAD answer, 204, 304, a chunked body).
long long announcedLength(const TransferState& state, long status) {
    if (state.request->verb == "HEAD" || status == 204 || status == 304) {
        return -1;
    }
    long long length = -1;
    for (std::string_view line : splitText(state.headers, "\r\n")) {
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        std::string_view name = headerName(line);
        if (equalsIgnoreCase(name, "transfer-encoding")) {
            return -1;
        }
        if (!equalsIgnoreCase(name, "content-length")) {
            continue;
        }
        std::string_view value = trimSpaceTab(line.substr(colon + 1));
        if (value.empty() || value.size() > 18 ||
            value.find_first_not_of("0123456789") != std::string_view::npos) {
            continue;  // libcurl refuses such an answer itself
        }
        long long n = 0;
        for (char c : value) {
            n = n * 10 + (c - '0');
        }
        length = std::max(length, n);
    }
    return length;
}

// At the end of the final answer's header: a body announced longer than the limit, or than
// what the job's budget has left, is refused before any of it is read; one that fits is
// charged and given its room in one piece.
bool planBody(TransferState& state, long status) {
    const long long length = announcedLength(state, status);
    if (length < 0) {
        return true;
    }
    const auto bytes = static_cast<unsigned long long>(length);
    if (bytes > state.maxBody || !chargeUpTo(state, static_cast<std::size_t>(bytes))) {
        state.tooLarge = true;
        return false;
    }
    state.body.reserve(static_cast<std::size_t>(bytes));
    return true;
}

void startAnswer(TransferState& state) {
    state.headers.clear();
    state.partialLine.clear();
    state.atAnswerStart = true;
    state.locationSeen = false;
}

// libcurl hands over one line at a time, ending it at any LF. A header value must not carry
// a line break into a line of its own (a cookie or header the server smuggled in), so a line
// is kept only when it ends with CR LF and holds no other CR or LF; a line broken by a bare LF
// is dropped whole, together with the rest up to its CR LF. An answer whose status line ends
// with LF alone uses LF as its line end throughout. Kept lines end with CR LF.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* state = static_cast<TransferState*>(user);
    std::string_view line(data, size * count);
    state->lastActivity = Clock::now();
    if (state->atAnswerStart && line.starts_with("HTTP/")) {
        // Every hop and every interim answer starts over: only the final answer is kept.
        // (Trailer lines after a chunked body are no status line and are kept as before.)
        startAnswer(*state);
        state->atAnswerStart = false;
        state->bareLfLines = !line.ends_with("\r\n");
        state->stage = Stage::Requesting;
    }
    if (line == "\r\n" || line == "\n") {
        // libcurl's end of the header block; an unfinished broken line goes with it.
        state->partialLine.clear();
        state->headers.append("\r\n");
        state->atAnswerStart = true;
        long code = statusOf(state->headers);
        if (code >= 200 && state->stage != Stage::HeadersDone) {
            bool followed = state->request->followRedirects && code >= 300 && code < 400 &&
                            code != 304 && state->locationSeen;
            state->stage = followed ? Stage::Connecting : Stage::HeadersDone;
            if (!followed && !planBody(*state, code)) {
                return 0;  // libcurl ends the transfer with a write error
            }
        }
        return line.size();
    }
    if (equalsIgnoreCase(headerName(line), "location") && line.find(':') != line.npos) {
        state->locationSeen = true;
    }
    if (state->headers.size() + state->partialLine.size() + line.size() > kMaxHeaderBytes) {
        return 0;
    }
    std::string& whole = state->partialLine;
    whole.append(line);
    std::size_t ending = whole.ends_with("\r\n")                       ? 2
                         : state->bareLfLines && whole.ends_with('\n') ? 1
                                                                       : 0;
    if (ending == 0) {
        return line.size();  // broken at a bare LF (or not ended at all): wait for the rest
    }
    std::string_view content(whole.data(), whole.size() - ending);
    std::size_t stray = content.find_first_of("\r\n");
    if (state->headers.empty()) {
        // The status line stays, so that the answer keeps its status; a stray CR or LF ends
        // its reason phrase.
        content = content.substr(0, stray);
    }
    if (state->headers.empty() || stray == std::string_view::npos) {
        state->headers.append(content);
        state->headers.append("\r\n");
    }
    whole.clear();
    return line.size();
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* state = static_cast<TransferState*>(user);
    std::size_t n = size * count;
    state->lastActivity = Clock::now();
    const std::size_t held = state->body.size();
    if (n > state->maxBody - held) {
        state->tooLarge = true;
        return 0;  // libcurl ends the transfer with a write error
    }
    const std::size_t need = held + n;
    if (need > state->body.capacity()) {
        // Growing copies the bytes so far into new room: for that moment they are held twice,
        // and the budget must have room for both (several bodies growing at once would
        // otherwise pass it together).
        if (held > 0 && !state->budget->take(held, state->maxBody)) {
            state->tooLarge = true;
            return 0;
        }
        std::size_t capacity = state->maxBody;
        while (capacity / 2 >= need && capacity / 2 >= kMinBodyCapacity) {
            capacity /= 2;
        }
        state->body.reserve(capacity);
        if (held > 0) {
            state->budget->give(held);
        }
    }
    if (!chargeUpTo(*state, need)) {
        state->tooLarge = true;
        return 0;
    }
    state->body.append(data, n);
    return n;
}

int onPrerequest(void* user, char*, char*, int, int) {
    auto* state = static_cast<TransferState*>(user);
    state->stage = Stage::Requesting;
    startAnswer(*state);
    state->lastActivity = Clock::now();
    return CURL_PREREQFUNC_OK;
}

int onProgress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto* state = static_cast<TransferState*>(user);
    if (up != state->lastUp || down != state->lastDown) {
        state->lastUp = up;
        state->lastDown = down;
        state->lastActivity = Clock::now();
    }
    if (StopRequestedOnThisThread()) {
        state->stopped = true;
        return 1;  // aborts the transfer at once
    }
    return 0;
}

bool isTlsFailure(CURLcode code) {
    switch (code) {
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_USE_SSL_FAILED:
            return true;
        default:
            return false;
    }
}

TransferError classify(const TransferState& state, CURLcode code, bool idleTimedOut) {
    if (state.tooLarge) {
        return TransferError::TooLarge;
    }
    if (!idleTimedOut && code == CURLE_TOO_MANY_REDIRECTS) {
        return TransferError::NoResponse;
    }
    switch (state.stage) {
        case Stage::Connecting:
            return !idleTimedOut && isTlsFailure(code) ? TransferError::Send
                                                       : TransferError::Connect;
        case Stage::Requesting:
            return !idleTimedOut && code == CURLE_SEND_ERROR ? TransferError::Send
                                                             : TransferError::NoResponse;
        case Stage::HeadersDone:
            break;
    }
    return TransferError::BodyRead;
}

// Applies one option; remembers the first refusal so that the caller can name the step.
class Options {
public:
    explicit Options(CURL* easy) : easy_(easy) {}
    template <typename T>
    void set(CURLoption option, T value, TransferError step) {
        if (failed_ == TransferError::None && curl_easy_setopt(easy_, option, value) != CURLE_OK) {
            failed_ = step;
        }
    }
    void fail(TransferError step) {
        if (failed_ == TransferError::None) {
            failed_ = step;
        }
    }
    TransferError failed() const { return failed_; }

private:
    CURL* easy_;
    TransferError failed_ = TransferError::None;
};

// What the phases of one transfer share.
struct Transfer {
    Transfer(const TransferRequest& request, CURLM* multi, CURL* easy)
        : request(request), multi(multi), easy(easy) {}
    const TransferRequest& request;
    CURLM* multi;
    CURL* easy;
    TransferState state;
    long deadlineMs = 0;
    // libcurl reads the header lists while the transfer runs.
    Slist headers;
    Slist proxyHeaders;
};

// Whether the request carries a body (HEAD never does, POST always).
bool sendsBody(const TransferRequest& request) {
    return request.verb != "HEAD" && (request.verb == "POST" || request.hasBody);
}

// libcurl's global state and this thread's handles, made on first use.
bool readyHandles(ThreadHandles& handles) {
    if (!CurlGlobalReady()) {
        return false;
    }
    if (handles.multi == nullptr) {
        handles.multi = curl_multi_init();
    }
    if (handles.easy == nullptr) {
        handles.easy = curl_easy_init();
    }
    return handles.multi != nullptr && handles.easy != nullptr;
}

// The request's limit on the whole exchange, or the test hook's when that is shorter.
long deadlineFor(const TransferRequest& request) {
    long deadlineMs = request.totalTimeoutMs;
    if (long testDeadline = deadlineForTesting.load(std::memory_order_relaxed);
        testDeadline > 0 && (deadlineMs <= 0 || testDeadline < deadlineMs)) {
        deadlineMs = testDeadline;
    }
    return deadlineMs;
}

// The proxy saved in the settings. Its credentials go through their own options, never into
// an address that might be logged: Basic for an HTTP(S) proxy, the SOCKS5 user/password
// exchange for a SOCKS proxy. An https proxy's certificate is checked against the same
// certificates as a server's, whatever the request says about the server's.
void setSavedProxy(Options& opt, const ProxySetting& proxy, CURL* easy) {
    using E = TransferError;
    opt.set(CURLOPT_PROXY, ProxyAddress(proxy).c_str(), E::SetupProxy);
    opt.set(CURLOPT_NOPROXY, "", E::SetupProxy);
    opt.set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L, E::SetupProxy);
    const bool socks = proxy.scheme.starts_with("socks");
    if (proxy.scheme == "https") {
        Trust trust = TrustFor(easy);
        if (trust.bundle != nullptr) {
            curl_blob blob{const_cast<char*>(trust.bundle->data()), trust.bundle->size(),
                           CURL_BLOB_COPY};
            opt.set(CURLOPT_PROXY_CAINFO_BLOB, &blob, E::SetupProxy);
        } else if (!trust.caFile.empty()) {
            opt.set(CURLOPT_PROXY_CAINFO, trust.caFile.c_str(), E::SetupProxy);
        }
    }
    if (!proxy.user.empty()) {
        if (!socks) {
            opt.set(CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_BASIC),
                    E::SetupCredentials);
        }
        opt.set(CURLOPT_PROXYUSERNAME, proxy.user.c_str(), E::SetupCredentials);
        opt.set(CURLOPT_PROXYPASSWORD, proxy.password.c_str(), E::SetupCredentials);
    }
}

void setConnection(Options& opt, const TransferRequest& request, CURL* easy) {
    using E = TransferError;

    // Proxy: a direct connection ignores the environment's proxies too; a named proxy is used
    // for every host, with no bypass list. The request's own proxy comes before the saved one.
    if (request.proxy.empty()) {
        if (const std::optional<ProxySetting> saved =
                request.settings != nullptr ? request.settings->get().proxy : std::nullopt) {
            setSavedProxy(opt, *saved, easy);
        } else {
            opt.set(CURLOPT_PROXY, "", E::SetupProxy);
        }
    } else {
        opt.set(CURLOPT_PROXY, request.proxy.c_str(), E::SetupProxy);
        opt.set(CURLOPT_NOPROXY, "", E::SetupProxy);
        opt.set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L, E::SetupProxy);
    }

    // Connection.
    opt.set(CURLOPT_URL, request.url.c_str(), E::SetupConnection);
    opt.set(CURLOPT_PROTOCOLS_STR, "http,https", E::SetupConnection);
    opt.set(CURLOPT_NOSIGNAL, 1L, E::SetupConnection);
    opt.set(CURLOPT_SSL_VERIFYPEER, request.verifyTls ? 1L : 0L, E::SetupConnection);
    opt.set(CURLOPT_SSL_VERIFYHOST, request.verifyTls ? 2L : 0L, E::SetupConnection);
    if (request.verifyTls && TrustServerCertificates(easy) != CURLE_OK) {
        opt.fail(E::SetupConnection);
    }
}

// Request: HTTP/1.1 keeps the header bytes exactly as given; the path is sent as written.
void setRequest(Options& opt, const TransferRequest& request, TransferState& state) {
    using E = TransferError;
    opt.set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1), E::SetupRequest);
    opt.set(CURLOPT_PATH_AS_IS, 1L, E::SetupRequest);
    if (request.verb == "HEAD") {
        opt.set(CURLOPT_NOBODY, 1L, E::SetupRequest);
    } else if (sendsBody(request)) {
        opt.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()),
                E::SetupRequest);
        opt.set(CURLOPT_POSTFIELDS, request.body.data(), E::SetupRequest);
        if (request.verb != "POST") {
            opt.set(CURLOPT_CUSTOMREQUEST, request.verb.c_str(), E::SetupRequest);
        }
    } else if (request.verb != "GET") {
        opt.set(CURLOPT_CUSTOMREQUEST, request.verb.c_str(), E::SetupRequest);
    }
    opt.set(CURLOPT_HEADERFUNCTION, &onHeader, E::SetupRequest);
    opt.set(CURLOPT_HEADERDATA, &state, E::SetupRequest);
    opt.set(CURLOPT_WRITEFUNCTION, &onBody, E::SetupRequest);
    opt.set(CURLOPT_WRITEDATA, &state, E::SetupRequest);
    opt.set(CURLOPT_PREREQFUNCTION, &onPrerequest, E::SetupRequest);
    opt.set(CURLOPT_PREREQDATA, &state, E::SetupRequest);
    opt.set(CURLOPT_XFERINFOFUNCTION, &onProgress, E::SetupRequest);
    opt.set(CURLOPT_XFERINFODATA, &state, E::SetupRequest);
    opt.set(CURLOPT_NOPROGRESS, 0L, E::SetupRequest);
}

// Time limits, credentials, cookies and redirects.
void setLimitsAndCredentials(Options& opt, const TransferRequest& request) {
    using E = TransferError;

    // Time limits: libcurl times the connection; the idle clock is kept per poll, in
    // pollUntilDone.
    if (request.connectTimeoutMs > 0) {
        opt.set(CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs, E::SetupTimeouts);
    }

    // Credentials are sent as Basic right away, and only to the host or proxy they belong to.
    if (!request.serverUser.empty()) {
        opt.set(CURLOPT_HTTPAUTH, static_cast<unsigned long>(CURLAUTH_BASIC), E::SetupCredentials);
        opt.set(CURLOPT_USERNAME, request.serverUser.c_str(), E::SetupCredentials);
        opt.set(CURLOPT_PASSWORD, request.serverPassword.c_str(), E::SetupCredentials);
    }
    if (!request.proxy.empty() && !request.proxyUser.empty()) {
        opt.set(CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_BASIC), E::SetupCredentials);
        opt.set(CURLOPT_PROXYUSERNAME, request.proxyUser.c_str(), E::SetupCredentials);
        opt.set(CURLOPT_PROXYPASSWORD, request.proxyPassword.c_str(), E::SetupCredentials);
    }

    // No cookie store: cookies travel only in the header lines the caller builds.
    opt.set(CURLOPT_COOKIELIST, "ALL", E::SetupCookies);

    opt.set(CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L, E::SetupRedirects);
    opt.set(CURLOPT_MAXREDIRS, kMaxRedirects, E::SetupRedirects);
    opt.set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https", E::SetupRedirects);
}

// Header lines: libcurl's own defaults are switched off by naming them empty (such lines are
// not sent).
void setHeaderLines(Options& opt, Transfer& transfer) {
    using E = TransferError;
    const TransferRequest& request = transfer.request;
    Slist& headers = transfer.headers;
    Slist& proxyHeaders = transfer.proxyHeaders;
    for (const std::string& line : request.headerLines) {
        if (!append(headers, line.c_str())) {
            opt.fail(E::SetupHeaders);
        }
    }
    if (!hasHeader(request.headerLines, "Accept") && !append(headers, "Accept:")) {
        opt.fail(E::SetupHeaders);
    }
    if (sendsBody(request)) {
        if (!hasHeader(request.headerLines, "Content-Type") && !append(headers, "Content-Type:")) {
            opt.fail(E::SetupHeaders);
        }
        if (!hasHeader(request.headerLines, "Expect") && !append(headers, "Expect:")) {
            opt.fail(E::SetupHeaders);
        }
    }
    if (!append(proxyHeaders, "Proxy-Connection:")) {
        opt.fail(E::SetupHeaders);
    }
    opt.set(CURLOPT_HTTPHEADER, headers.get(), E::SetupHeaders);
    opt.set(CURLOPT_PROXYHEADER, proxyHeaders.get(), E::SetupHeaders);
}

// Sets up the freshly reset easy handle; returns the step whose option was refused first.
TransferError configure(Transfer& transfer) {
    Options opt(transfer.easy);
    setConnection(opt, transfer.request, transfer.easy);
    setRequest(opt, transfer.request, transfer.state);
    setLimitsAndCredentials(opt, transfer.request);
    setHeaderLines(opt, transfer);
    return opt.failed();
}

// How a run ended.
struct Ending {
    CURLcode code = CURLE_OK;
    bool idleTimedOut = false;
    bool multiFailed = false;
};

// Drives the added transfer until libcurl is done with it, the job is stopped, a time limit
// passes or the multi handle fails.
Ending pollUntilDone(Transfer& transfer) {
    const TransferRequest& request = transfer.request;
    TransferState& state = transfer.state;
    state.lastActivity = Clock::now();
    const Clock::time_point started = state.lastActivity;
    Ending ending;
    int running = 1;
    while (true) {
        if (StopRequestedOnThisThread()) {
            state.stopped = true;
            break;
        }
        if (curl_multi_perform(transfer.multi, &running) != CURLM_OK) {
            ending.multiFailed = true;
            break;
        }
        if (running == 0 || state.stopped) {
            break;
        }
        const Clock::time_point now = Clock::now();
        if (request.idleTimeoutMs > 0 && state.stage != Stage::Connecting &&
            now - state.lastActivity > std::chrono::milliseconds(request.idleTimeoutMs)) {
            ending.idleTimedOut = true;
            break;
        }
        // The idle clock restarts on every byte, so a trickling server would hold the request
        // for ever without a limit on the whole; passing it fails like an idle limit.
        if (transfer.deadlineMs > 0 &&
            now - started > std::chrono::milliseconds(transfer.deadlineMs)) {
            ending.idleTimedOut = true;
            break;
        }
        if (curl_multi_poll(transfer.multi, nullptr, 0, kPollMs, nullptr) != CURLM_OK) {
            ending.multiFailed = true;
            break;
        }
    }

    if (running == 0 && !state.stopped && !ending.multiFailed) {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(transfer.multi, &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == transfer.easy) {
                ending.code = message->data.result;
            }
        }
    } else if (ending.idleTimedOut) {
        ending.code = CURLE_OPERATION_TIMEDOUT;
    } else {
        ending.code = CURLE_ABORTED_BY_CALLBACK;
    }
    return ending;
}

// Fills the result: the error, if any, and the final answer once its header arrived whole.
void collect(TransferResult& result, Transfer& transfer, const Ending& ending) {
    TransferState& state = transfer.state;
    result.curlCode = ending.code;
    if (ending.code != CURLE_OK) {
        result.error = ending.multiFailed ? TransferError::NoResponse
                                          : classify(state, ending.code, ending.idleTimedOut);
    }
    if (state.stage == Stage::HeadersDone && !state.tooLarge) {
        result.rawHeaders = std::move(state.headers);
        curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &result.status);
        char* contentType = nullptr;
        if (curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK &&
            contentType != nullptr) {
            result.contentType = contentType;
        }
        result.body = std::move(state.body);
        if (std::size_t* kept = ThreadKeptBodyTally(); kept != nullptr) {
            *kept += state.charged;
            state.charged = 0;
        }
    }
}

// The logged-in session of a request to the marketplace; nullptr for any other request. A
// redirect to another host gets none of it: libcurl sends a Cookie line of the caller's only to
// the host first asked.
MarketplaceSession* sessionFor(const TransferRequest& request) {
    MarketplaceSession* session = request.session;
    if (session == nullptr || !IsMarketplaceUrl(request.url) || !session->loggedIn()) {
        return nullptr;
    }
    return session;
}

// Cookies the marketplace renews in its final answer go back to the session, as a browser keeps
// its session alive.
void renewSession(MarketplaceSession& session, CURL* easy, const TransferResult& result) {
    char* finalUrl = nullptr;
    if (!result.headersArrived() ||
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &finalUrl) != CURLE_OK ||
        finalUrl == nullptr || !IsMarketplaceUrl(finalUrl)) {
        return;
    }
    std::vector<std::string> values = SetCookieValues(result.rawHeaders);
    if (!values.empty()) {
        session.takeSetCookies(finalUrl, values);
    }
}

TransferResult performTransfer(const TransferRequest& request, MarketplaceSession* session);

}  // namespace

TransferResult PerformTransfer(const TransferRequest& request) {
    AssertNotWindowThread();
    ThrowIfStopRequested();
    MarketplaceSession* session = sessionFor(request);
    if (session == nullptr) {
        return performTransfer(request, nullptr);
    }
    TransferRequest withSession = request;
    withSession.headerLines =
        WithSessionCookies(request.headerLines, session->cookiePairsFor(request.url));
    return performTransfer(withSession, session);
}

namespace {

TransferResult performTransfer(const TransferRequest& request, MarketplaceSession* session) {
    TransferResult result;
    ThreadHandles& handles = threadHandles;
    if (!readyHandles(handles)) {
        result.error = TransferError::SetupLibrary;
        return result;
    }
    curl_easy_reset(handles.easy);

    Transfer transfer(request, handles.multi, handles.easy);
    TransferState& state = transfer.state;
    state.request = &request;
    state.easy = transfer.easy;
    std::size_t testLimit = maxBodyForTesting.load(std::memory_order_relaxed);
    state.maxBody = testLimit != 0 ? testLimit : kMaxBodyBytes;
    BodyBudget ownBudget;
    state.budget = ThreadBodyBudget() != nullptr ? ThreadBodyBudget() : &ownBudget;
    // Whatever way the transfer ends, its bytes go back to the budget unless the body is
    // handed on to a result that keeps them charged.
    struct Release {
        TransferState& state;
        ~Release() {
            if (state.charged > 0) {
                state.budget->give(state.charged);
            }
        }
    } release{state};
    transfer.deadlineMs = deadlineFor(request);

    if (TransferError failed = configure(transfer); failed != TransferError::None) {
        result.error = failed;
        return result;
    }
    // The marketplace's pace, when one is set, holds the start here; a stop ends the wait.
    if (request.settings != nullptr) {
        request.settings->awaitRequestSlot(request.url);
    }
    if (curl_multi_add_handle(transfer.multi, transfer.easy) != CURLM_OK) {
        result.error = TransferError::SetupLibrary;
        return result;
    }
    const Ending ending = pollUntilDone(transfer);
    // Removing an unfinished transfer closes its connection; a finished one stays for reuse.
    curl_multi_remove_handle(transfer.multi, transfer.easy);
    if (state.stopped) {
        throw StopRequested{};
    }
    collect(result, transfer, ending);
    if (session != nullptr) {
        renewSession(*session, transfer.easy, result);
    }
    return result;
}

}  // namespace

bool TransferTimedOut(const TransferResult& result) {
    return result.error != TransferError::None && result.curlCode == CURLE_OPERATION_TIMEDOUT;
}

bool CertificateRejected(const TransferResult& result) {
    return result.error == TransferError::Send &&
           (result.curlCode == CURLE_PEER_FAILED_VERIFICATION ||
            result.curlCode == CURLE_SSL_CACERT_BADFILE);
}

std::vector<std::string> HeaderLinesFromBlock(std::string_view block) {
    std::vector<std::string> lines;
    for (std::string_view piece : splitText(block, "\n")) {
        if (piece.ends_with('\r')) {
            piece.remove_suffix(1);
        }
        std::size_t colon = piece.find(':');
        if (piece.find('\r') != std::string_view::npos || colon == std::string_view::npos ||
            headerName(piece).empty()) {
            continue;
        }
        std::string line(piece);
        // libcurl takes "Name:" as "do not send Name"; "Name;" sends it with an empty value.
        if (trimSpaceTab(piece.substr(colon + 1)).empty()) {
            line = std::string(piece.substr(0, colon)) + ";";
        }
        std::string_view name = headerName(piece);
        std::erase_if(lines, [&](const std::string& earlier) {
            return equalsIgnoreCase(headerName(earlier), name);
        });
        lines.push_back(std::move(line));
    }
    return lines;
}

void HandOutCookies(std::string collected, std::string* cookies, bool merge,
                    std::string* returnedCookies) {
    if (merge && cookies != nullptr) {
        collected = MergeCookieTexts(*cookies, collected);
    }
    if (returnedCookies != nullptr) {
        *returnedCookies = std::move(collected);
    }
}

std::string CollectSetCookies(std::string& headers) {
    headers = replaceText(headers, "Set-Cookie", "Set-Cookie", 0, true);
    std::string cookies;
    for (std::string_view line : splitText(headers, "\r\n")) {
        // A pair holding a line break would become a header line of its own once sent back.
        if (line.find("Set-Cookie") == std::string_view::npos ||
            line.find_first_of("\r\n") != std::string_view::npos) {
            continue;
        }
        std::string pair = line.find(';') != std::string_view::npos
                               ? TextBetween(line, "Set-Cookie:", ";")
                               : replaceText(line, "Set-Cookie:", "");
        cookies.append(trimBlanks(pair));
        cookies.append("; ");
    }
    if (cookies.size() >= 2) {
        cookies.resize(cookies.size() - 2);
    }
    return cookies;
}

bool IsHttpUrl(std::string_view url) {
    CURLU* parsed = curl_url();
    if (parsed == nullptr) {
        return false;
    }
    std::string text(url);
    bool ok = !text.empty() && curl_url_set(parsed, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK;
    char* scheme = nullptr;
    char* host = nullptr;
    if (ok && curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        std::string_view s(scheme);
        ok = (s == "http" || s == "https") && *host != '\0';
    } else {
        ok = false;
    }
    curl_free(scheme);
    curl_free(host);
    curl_url_cleanup(parsed);
    return ok;
}

std::string EscapeSpaces(std::string_view url) {
    return replaceText(url, " ", "%20");
}

void SetMaxBodyBytesForTesting(std::size_t limit) {
    maxBodyForTesting.store(limit, std::memory_order_relaxed);
}

void SetTransferDeadlineForTesting(long milliseconds) {
    deadlineForTesting.store(milliseconds, std::memory_order_relaxed);
}

}  // namespace quillet::net
