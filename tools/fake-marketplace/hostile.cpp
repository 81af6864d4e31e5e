#include "fake-marketplace/hostile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "fake-marketplace/catalog.h"

namespace quillet::fake {

namespace {

// Reads a whole string as an unsigned decimal number. It throws if the text is empty, starts with
// a minus sign, overflows or has anything after the digits.
std::uint64_t number(std::string_view name, const std::string& value) {
    char* end = nullptr;
    // strtoull reports overflow only by setting errno, so errno is cleared first so an older error
    // is not taken for this one.
    errno = 0;
    const unsigned long long n = std::strtoull(value.c_str(), &end, 10);
    // The minus check is needed because strtoull accepts "-1" and wraps it to a huge value. The
    // check on *end rejects input such as "12ms".
    if (value.empty() || value[0] == '-' || errno != 0 || *end != '\0') {
        throw std::invalid_argument(std::string(name) + " needs a number, not \"" + value + "\"");
    }
    return n;
}

}  // namespace

std::string verifyPage(const Site& site, const std::string& host, const std::string& target) {
    (void)site;
    // The token comes from mix over host followed by target, with 17 as its last argument. The
    // same text goes into both the refresh link and NCTOKENSTR.
    const std::string secret = std::to_string(mix(0, host + target, 17));
    // The host is written as it is into the link and the script config, while the target is
    // percent-encoded for PATH.
    return "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\" />\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\" />\n"
           "<title>验证码拦截</title>\n"
           "<link rel=\"stylesheet\" href=\"//g.alicdn.localhost/sd/ncpc/nc.css\" />\n"
           "</head>\n<body>\n<div class=\"container\">\n"
           "<div class=\"warnning-text\">亲，请拖动下方滑块完成验证</div>\n"
           "<div id=\"nocaptcha\" class=\"nc-container\" data-nc-idx=\"1\">\n"
           "<div id=\"nc_1_wrapper\" class=\"nc_wrapper\"><div id=\"nc_1_n1t\" "
           "class=\"nc_scale\"><div id=\"nc_1__bg\" class=\"nc_bg\"></div>"
           "<span id=\"nc_1_n1z\" class=\"nc_iconfont btn_slide\">&#xe620;</span>"
           "<div id=\"nc_1__scale_text\" class=\"scale_text slidetounlock\">"
           "<span class=\"nc-lang-cnt\" data-nc-lang=\"_startTEXT\">请按住滑块，拖动到最右边"
           "</span></div></div></div>\n</div>\n"
           "<div class=\"nc-tip\">验证失败？请<a href=\"//" +
           host + "/_____tmd_____/punish?x5secdata=" + secret +
           "&x5step=2&action=captcha\">点击刷新</a>后再试</div>\n</div>\n"
           "<script>window._config_ = {\"action\":\"captcha\",\"HOST\":\"" +
           host + "\",\"PATH\":\"" + percentEncode(target) + "\",\"NCTOKENSTR\":\"" + secret +
           "\"};</script>\n"
           "<script src=\"//g.alicdn.localhost/sd/ncpc/nc.js\"></script>\n</body>\n</html>\n";
}

// Returns the endpoint name and the Fault it should suffer. For example,
// "ENDPOINT=trickle,piece=4" gives a TrickleBody fault sending 4-byte pieces one second apart.
std::pair<std::string, Fault> ParseFaultOption(const std::string& text) {
    static const char* const endpoints[] = {
        kMobileSearch,  kSuggest, kTaobaoItem, kTmallItem, kDesktopSearch, kTaobaoRate, kTmallRate,
        kLookupService, kUpdate,  kHomePage,   kPictures,  kDescription,   kLogin,      kRobots};
    static const std::pair<std::string_view, Fault::Kind> kinds[] = {
        {"status500", Fault::Kind::Status500},
        {"html-error", Fault::Kind::HtmlErrorPage},
        {"truncated", Fault::Kind::TruncatedBody},
        {"trickle", Fault::Kind::TrickleBody},
        {"stall", Fault::Kind::StallBody},
        {"drop", Fault::Kind::DropConnection},
        {"punish", Fault::Kind::PunishPage},
        {"huge", Fault::Kind::HugeBody},
        {"redirect-loop", Fault::Kind::RedirectLoop},
        {"never-answer", Fault::Kind::NeverAnswer},
        {"reset", Fault::Kind::ResetMidBody},
        {"login", Fault::Kind::LoginPage},
        {"verify", Fault::Kind::VerifyPage},
        {"picture-html", Fault::Kind::PictureIsHtml},
        {"rate-limit", Fault::Kind::RateLimit},
    };
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) {
        throw std::invalid_argument("a fault is ENDPOINT=KIND[,name=value...]");
    }
    std::string endpoint = text.substr(0, equals);
    // The endpoint must match one of the fixed endpoint constants exactly; case and spacing are
    // not forgiven.
    if (std::none_of(std::begin(endpoints), std::end(endpoints),
                     [&](const char* key) { return endpoint == key; })) {
        throw std::invalid_argument("no endpoint \"" + endpoint + "\"");
    }
    std::vector<std::string> parts;
    // Splits everything after the first '=' at each comma. When no comma is left, comma - start is
    // huge and substr stops at the end of the text. An empty piece, as in "a=,", is kept and later
    // rejected.
    for (std::size_t start = equals + 1;;) {
        const std::size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    // parts always holds at least one element, so parts[0] is safe. "ENDPOINT=" gives an empty
    // kind, which matches nothing and throws.
    const auto kind = std::find_if(std::begin(kinds), std::end(kinds),
                                   [&](const auto& k) { return k.first == parts[0]; });
    if (kind == std::end(kinds)) {
        throw std::invalid_argument("no fault kind \"" + parts[0] + "\"");
    }
    Fault fault;
    fault.kind = kind->second;
    // These defaults are set before the settings are read, so a later piece= or interval-ms= still
    // overrides them.
    if (fault.kind == Fault::Kind::TrickleBody) {
        // From the command line a trickle is one byte a second unless told otherwise.
        fault.pieceBytes = 1;
        fault.interval = std::chrono::seconds(1);
    }
    // Settings are applied in order, so a repeated setting keeps its last value.
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        const std::size_t eq = part.find('=');
        const std::string name = part.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : part.substr(eq + 1);
        // Only a bare "chunked" is accepted. "chunked=1" falls through to the final branch and
        // throws as an unknown setting.
        if (name == "chunked" && eq == std::string::npos) {
            fault.announceLength = false;
        } else if (eq == std::string::npos) {
            throw std::invalid_argument("\"" + part + "\" needs a value");
        } else if (name == "times") {
            // The count is capped at 2^30 so the cast to int cannot overflow. For example,
            // times=5000000000 becomes 1073741824.
            fault.times = static_cast<int>(std::min<std::uint64_t>(number(name, value), 1u << 30));
        } else if (name == "path") {
            fault.pathPrefix = value;
        } else if (name == "page") {
            fault.page = static_cast<int>(std::min<std::uint64_t>(number(name, value), 1u << 30));
        } else if (name == "bytes") {
            // The huge-body size alone keeps the full 64-bit range with no cap.
            fault.hugeBytes = number(name, value);
        } else if (name == "piece") {
            fault.pieceBytes = static_cast<std::size_t>(number(name, value));
        } else if (name == "interval-ms") {
            fault.interval = std::chrono::milliseconds(number(name, value));
        } else if (name == "stall-ms") {
            fault.stallFor = std::chrono::milliseconds(number(name, value));
        } else if (name == "type") {
            fault.contentType = value;
        } else {
            throw std::invalid_argument("no fault setting \"" + name + "\"");
        }
    }
    return {std::move(endpoint), std::move(fault)};
}

}  // namespace quillet::fake
