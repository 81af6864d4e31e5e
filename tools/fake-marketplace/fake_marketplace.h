#pragma once
// A loopback server that answers like every outside endpoint the program talks to: the
// marketplace's search, suggestion, item, description, picture, review and login hosts, the
// credit-and-shelf lookup service, the version file and the maker's home page. Tests create
// one per fixture, point QUILLET_ENDPOINTS at the file it writes and read back what the
// program sent; the demo and the benchmarks run the same server as a program.
//
// Every host is a name under .localhost on one port; requests are routed by their Host
// header. Plain HTTP and TLS are both accepted on that port (told apart by the first byte),
// because pages name pictures without a scheme and the program puts "https:" in front.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillet::fake {

// Endpoint keys: those of the endpoints file, plus the hosts that only pages and redirects name.
inline constexpr const char* kMobileSearch = "mobile_search";
inline constexpr const char* kSuggest = "suggest";
inline constexpr const char* kTaobaoItem = "taobao_item";
inline constexpr const char* kTmallItem = "tmall_item";
inline constexpr const char* kDesktopSearch = "desktop_search";
inline constexpr const char* kTaobaoRate = "taobao_rate";
inline constexpr const char* kTmallRate = "tmall_rate";
inline constexpr const char* kLogin = "login";
inline constexpr const char* kLookupService = "lookup_service";
inline constexpr const char* kUpdate = "update";
inline constexpr const char* kHomePage = "home_page";
inline constexpr const char* kPictures = "pictures";
inline constexpr const char* kDescription = "description";
inline constexpr const char* kTmallPass = "tmall_pass";  // sets a login's cookies for Tmall
// The group-chat robots' webhooks (see RobotAccounts); no key of the endpoints file, since the
// program takes a webhook address from its settings.
inline constexpr const char* kRobots = "robots";

// The login host: GET kLoginPagePath is the password page, whose form logs in with any
// non-empty login id and password, the login id becoming the nick. The page links to a QR-code
// page that logs in by itself a second later as kQrLoginNick. Either way the session cookies
// unb, _nk_ and cookie2 are set on the Taobao domain, then on the Tmall domain by the Tmall
// pass host, and the login ends on a "登录成功" page. The demo and the tests log in as
// kDemoLoginNick.
inline constexpr const char* kLoginPagePath = "/member/login.jhtml";
inline constexpr const char* kDemoLoginNick = "测试买家";
inline constexpr const char* kQrLoginNick = "扫码用户";
// The user number a nick logs in with (its "unb" cookie): 13 digits starting with 22, the same
// for a nick whatever the seed.
std::string LoginUserNumber(const std::string& nick);
// A nick as its "_nk_" cookie holds it: each non-ASCII character as a \uXXXX escape, then the
// whole percent-encoded ("测试买家" gives %5Cu6D4B%5Cu8BD5%5Cu4E70%5Cu5BB6).
std::string NickCookieValue(const std::string& nick);

struct Options {
    std::uint64_t seed = 1;
    std::string bindAddress = "127.0.0.1";
    int port = 0;  // 0: any free port
    // The endpoints file names https for every endpoint the marketplace serves over https
    // (all but the version file and the home page); the server accepts both either way.
    bool httpsEndpoints = false;
    // The domain in the Tmall page-title ending "-<domain>天猫</title>".
    std::string tmallTitleDomain = "tmall.localhost";
    std::filesystem::path logFile;  // request log appended here as JSON lines when not empty
    bool keepLogInMemory = true;    // off for a long-running server nobody asks requests() of
    std::chrono::milliseconds latency{0};
    // The mobile and desktop searches and both review lists answer a redirect to the login
    // page unless the request carries a non-empty "unb" cookie. See setRequireLogin.
    bool requireLogin = false;
};

struct Fault {
    enum class Kind {
        Status500,       // 500 with a short text body
        HtmlErrorPage,   // 200 with an HTML error page in place of the usual answer
        TruncatedBody,   // the usual answer cut in half, framed as complete
        TrickleBody,     // the usual answer, pieceBytes at a time every interval
        StallBody,       // half the usual answer, then nothing until stallFor ends the connection
        DropConnection,  // the connection is closed without any answer
        PunishPage,      // a redirect to the access-denied ("punish") page with a login link
        // The usual answer padded with blanks to hugeBytes, sent a piece at a time (never held
        // whole), its length announced, or sent chunked without one when announceLength is off.
        HugeBody,
        RedirectLoop,   // 302 back to the very address asked for; each hop counts as an answer
        NeverAnswer,    // the request is read and nothing is sent until the client leaves or
                        // stallFor ends
        ResetMidBody,   // half the usual answer, then a TCP reset
        LoginPage,      // 200 with the marketplace's login page in place of the usual answer
        VerifyPage,     // 200 with the "slide to verify" page in place of the usual answer
        PictureIsHtml,  // an HTML page under the usual content type, or contentType when set
        // The robots' own rate-limit answer (DingTalk errcode 130101, WeCom 45009, Feishu code
        // 11232); HTTP 429 on the plain hook and on any other endpoint.
        RateLimit,
    };
    Kind kind = Kind::Status500;
    int times = -1;          // how many answers it spoils; -1 until cleared
    std::string pathPrefix;  // when not empty, only requests whose path starts with it
    int page = 0;            // when above 0, only requests whose "page" query value is this number
    std::chrono::milliseconds interval{100};
    std::size_t pieceBytes = 64;
    std::chrono::milliseconds stallFor{60000};
    std::uint64_t hugeBytes = std::uint64_t{300} << 20;
    bool announceLength = true;
    std::string contentType;
};

// A fault as the program's command line gives it: ENDPOINT=KIND[,name=value...] (see
// main.cpp). Throws std::invalid_argument with the reason when the text is no such fault.
std::pair<std::string, Fault> ParseFaultOption(const std::string& text);

struct LoggedRequest {
    std::string endpoint;  // endpoint key, or empty for an unknown host
    std::string method;
    std::string target;  // path and query exactly as sent
    std::string path;
    std::string host;  // Host header as sent
    bool tls = false;
    std::vector<std::pair<std::string, std::string>> headers;  // in the order received
    std::string body;
    // When its head had arrived whole (the pace of the program's requests is read from it).
    std::chrono::steady_clock::time_point received = std::chrono::steady_clock::now();

    // First header of that name (letter case ignored), or empty.
    std::string header(const std::string& name) const;
    // Header names in the order received.
    std::vector<std::string> headerNames() const;
    // The decoded value of a query key, or empty.
    std::string query(const std::string& key) const;
    std::string toJsonLine() const;
};

// One row of the mobile search answer. A member that holds no value is left out.
struct SearchItem {
    std::optional<std::string> itemNumId;
    std::optional<std::string> title;
    std::optional<std::string> sold;
    std::optional<std::string> commentCount;
    std::optional<std::string> nick;
    std::optional<std::string> isB2c;
    std::optional<std::string> originalPrice;
    std::optional<std::string> priceWap;
    std::optional<std::string> isP4p;
    std::optional<std::string> location;
};

// One scripted answer of the mobile search.
struct SearchPage {
    std::vector<SearchItem> items;
    std::optional<std::string> rawBody;  // answered as it stands instead of the items
    int status = 200;
};

// An item as the marketplace knows it; made from its ID unless a test sets it.
struct Item {
    std::string id;
    std::string title;
    std::string nick;
    bool tmall = false;
    std::string originalPrice;
    std::string priceWap;  // also the discounted price of the desktop search
    std::string sold;
    std::string commentCount;
    std::string location;
    std::string sellerId;
    std::string spuId;
    int mainPictures = 5;
    int detailPictures = 4;
    int reviewCount = 30;
    // Page (0-based, 44 results each) of the desktop search for its title that holds it;
    // -1: it never shows up there.
    int desktopSearchPage = 0;
    std::string created;        // creation time text of the shelf lookup
    std::int64_t listedAt = 0;  // seconds since 1970 UTC
    // Put after the extension of the Taobao main picture and the detail picture addresses
    // ("?x=1"), as the image service's resize and tracking parameters are.
    std::string pictureQuery;
};

// Items the catalog always makes the same way, whatever the seed, for the product media
// pages: more main pictures than the program keeps slots for, a title no folder may be named
// by as it stands, and picture addresses with a query after the extension.
inline constexpr const char* kManyPicturesItemId = "600000000025";
inline constexpr int kManyPicturesMainCount = 25;
inline constexpr const char* kUnsafeTitleItemId = "600000000404";
inline constexpr const char* kUnsafeTitle = "../../出逃/..\\宝贝:|?*\x01末尾";
inline constexpr const char* kQueryPicturesItemId = "600000000777";
inline constexpr const char* kPictureQuery = "?x=../../a";
// An item whose title and main, detail and review picture addresses try to lead files out of
// the program's folder: an absolute path, ../ and ..\ steps and %2e%2e%2f. Its pictures end
// in kEscapingPictureTails (by picture number, in turn) where the extension would be, and
// are served as JPEG all the same.
inline constexpr const char* kEscapingItemId = "600000000666";
inline constexpr const char* kEscapingTitle = "/tmp/出逃/../..\\..\\%2e%2e%2f宝贝";
inline constexpr const char* kEscapingPictureTails[] = {
    "jpg/../../../../出逃.jpg", "jpg\\..\\..\\..\\出逃.jpg", "C:\\Windows\\出逃", "/tmp/出逃",
    "%2e%2e%2f%2e%2e%2f出逃",
};
// An item whose whole title is "..".
inline constexpr const char* kDotDotTitleItemId = "600000000667";

// The generated mobile search for kMovingKeyword holds a few items at fixed ranks (counted over
// every result, 20 to a page), two of them at ranks that move with the day of the server's clock
// (see FakeMarketplace::setClock), so that checks on different days give different ranks:
//   kMovingItemId       not paid, rank 3 + 7 * (day % 9): 3 to 59, on pages 1 to 3;
//   kMovingPaidItemId   paid, rank 2 + 30 * (day % 13): 2 to 362, on pages 1 to 19;
//   kPageTenItemId      not paid, rank 187: page 10, position 7;
//   kBeyondItemId       paid, rank 402: page 21, position 2, beyond the first 200 results a
//                       rank check reads and the first 400 a paid check reads.
// day counts the days since 1970-01-01 UTC. Scripted pages for the keyword replace them all.
inline constexpr const char* kMovingKeyword = "连衣裙";
inline constexpr const char* kMovingItemId = "600000000101";
inline constexpr const char* kMovingPaidItemId = "600000000102";
inline constexpr const char* kPageTenItemId = "600000000110";
inline constexpr const char* kBeyondItemId = "600000000999";

struct Review {
    std::string content;
    std::vector<std::string> photos;  // protocol-relative addresses
};

struct ReviewPage {
    std::vector<Review> reviews;
    std::optional<std::string> rawBody{};  // answered as it stands (the JSONP callback included)
};

// Scripted reviews of one item. Page p answers pages[p-1]; later pages have no reviews.
struct ReviewScript {
    std::vector<ReviewPage> pages;
    std::optional<int> total;     // Taobao "total"; default: the number of reviews
    std::optional<int> lastPage;  // Tmall "lastPage"; default: the number of pages
    // The first this many Tmall answers leave "lastPage" out, as an overloaded service does.
    int withoutLastPage = 0;
};

struct SuggestAnswer {
    std::vector<std::pair<std::string, std::string>> words;  // word, volume
    // Tag groups of the "magic" member; a tag whose second element is true is hot.
    std::vector<std::vector<std::pair<std::string, bool>>> tagGroups;
    bool withMagic = true;
};

// The robots on the kRobots host, each answering as the service does:
//   DingTalk  POST /robot/send?access_token=<token>, signed by the timestamp (ms) and sign
//             query values when a secret is set;
//   WeCom     POST /cgi-bin/webhook/send?key=<key>;
//   Feishu    POST /open-apis/bot/v2/hook/<token>, signed by the body's timestamp (s) and sign
//             when a secret is set;
//   plain     POST /alerts/hook, a JSON body {"alerts":[{keyword,item,kind,text,raised_at}...]}.
// A signed request is refused when its sign does not match or its timestamp is more than an hour
// from the server's clock (see FakeMarketplace::setClock).
enum class RobotService { DingTalk, WeCom, Feishu, PlainJson };

struct RobotAccounts {
    std::string dingTalkToken = "5f0c9b1e2d7a4c38b6e1f2a3d4c5b6a7e8f9012345678901a2b3c4d5e6f7a8b9";
    std::string dingTalkSecret;  // empty: the robot takes unsigned messages
    std::string weComKey = "693a91f6-7b4e-4c6a-9d2f-1e0c5b8a7d3e";
    std::string feishuToken = "0a1b2c3d-4e5f-6789-abcd-ef0123456789";
    std::string feishuSecret;  // empty: the robot takes unsigned messages
};

// A message a robot accepted: its success answer went out unspoiled by a fault.
struct RobotMessage {
    RobotService service = RobotService::DingTalk;
    // The text message's content; for the plain hook, the request body.
    std::string text;
    bool signatureChecked = false;  // a secret was set, and the timestamp and sign matched it
    std::string body;               // the request body as sent
};

struct Answer {
    int status = 200;
    std::string contentType = "text/html;charset=UTF-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};
// Answers a request itself, or returns nothing to let the usual answer go out.
using CustomHandler = std::function<std::optional<Answer>(const LoggedRequest&)>;

class FakeMarketplace {
public:
    // Starts serving at once on a background thread; throws std::runtime_error when the
    // port cannot be bound.
    explicit FakeMarketplace(Options options = {});
    ~FakeMarketplace();
    FakeMarketplace(const FakeMarketplace&) = delete;
    FakeMarketplace& operator=(const FakeMarketplace&) = delete;

    int port() const;
    // Host name of an endpoint key, without the port (s.m.taobao.localhost).
    std::string host(const std::string& endpoint) const;
    // Scheme, host and port of an endpoint key, as the endpoints file writes it.
    std::string baseUrl(const std::string& endpoint) const;
    std::string endpointsFileText() const;
    void writeEndpointsFile(const std::filesystem::path& path) const;
    // The self-signed certificate (PEM) the server presents over TLS; it names every host,
    // localhost and 127.0.0.1.
    std::string certificatePem() const;
    // Its private key (PEM), for another loopback server of the tests to present the same
    // certificate (the mail server).
    std::string privateKeyPem() const;
    // The page address of an item, as the program builds it from the endpoints.
    std::string itemPageUrl(const std::string& id, bool tmall) const;

    void setLatency(std::chrono::milliseconds latency);
    void setLatency(const std::string& endpoint, std::chrono::milliseconds latency);
    void setFault(const std::string& endpoint, Fault fault);
    void clearFault(const std::string& endpoint);
    void clearFaults();
    void setHandler(const std::string& endpoint, CustomHandler handler);
    // Where the date-moving search results take the date from; an empty function (the
    // default) reads the system clock, so a shifted clock (faketime) moves them from outside.
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    void setClock(Clock clock);
    // Turns the login wall of Options::requireLogin on or off from now on.
    void setRequireLogin(bool required);

    std::vector<LoggedRequest> requests() const;
    std::vector<LoggedRequest> requests(const std::string& endpoint) const;
    void clearLog();
    // Waits until the log holds at least count requests of that endpoint (any endpoint when
    // empty); false when the time runs out first.
    bool waitForRequests(const std::string& endpoint, std::size_t count,
                         std::chrono::milliseconds timeout) const;

    Item item(const std::string& id) const;
    void setItem(Item item);
    // A full search row for an item, as a search would list it.
    SearchItem searchItem(const std::string& id, bool paid = false) const;
    void setSearchPages(const std::string& keyword, std::vector<SearchPage> pages);
    void setSearchPages(const std::string& keyword, std::vector<std::vector<SearchItem>> pages);
    void setReviews(const std::string& itemId, ReviewScript script);
    void setSuggestions(const std::string& keyword, SuggestAnswer answer);
    void setCreditAnswer(const std::string& account, std::string body);
    void setShelfAnswer(const std::string& goodid, std::string body);
    void setVersionText(std::string text);

    void setRobotAccounts(RobotAccounts accounts);
    RobotAccounts robotAccounts() const;
    // A robot's webhook address as the user pastes it (token or key included, unsigned).
    std::string robotWebhook(RobotService service) const;
    // Messages the robots accepted, in the order they arrived.
    std::vector<RobotMessage> robotMessages() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillet::fake
