#include "net/proxy_setting.h"

#include <arpa/inet.h>

#include <algorithm>

#include "text/coding.h"
#include "text/text_util.h"

namespace quillet::net {

namespace {

constexpr std::string_view kSchemes[] = {"http", "https", "socks5", "socks5h"};
// SOCKS5 carries each of user and password in at most 255 bytes; an HTTP proxy is given the
// same limit so that a setting never depends on the kind of proxy it is switched to.
constexpr std::size_t kMaxCredentialBytes = 255;

// Failure reasons, carried in a ProxyParse beside an empty setting.
constexpr const char* kBadScheme = "只支持 http://、https://、socks5://、socks5h://";
constexpr const char* kBadCharacters = "地址不能含有空格或控制字符";
constexpr const char* kNoHost = "缺少主机";
constexpr const char* kBadHost = "主机名无效";
constexpr const char* kBareIpv6 = "IPv6 地址须写在方括号中";
constexpr const char* kNoPort = "缺少端口";
constexpr const char* kBadPort = "端口须在 1–65535 之间";
constexpr const char* kExtra = "地址含有多余的部分";
constexpr const char* kNoUser = "缺少用户名";
constexpr const char* kBadEscape = "用户名或密码的 % 编码无效";
constexpr const char* kControlInCredentials = "用户名或密码不能含有控制字符";
constexpr const char* kLongCredentials = "用户名和密码各不能超过 255 字节";

bool isControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

int hexValue(char c) {
    return HexDigitValue(static_cast<unsigned char>(c));
}

// Strict: a "%" must start an escape, unlike the lenient decoding of page addresses.
std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // An escape needs two characters after the "%": in "a%4" it is cut short and the whole
        // text is refused.
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // "%40" gives 4 * 16 + 0 = 64, the "@" byte; decoded bytes may be control characters,
        // which readCredentials checks afterwards.
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

// Only what would break the text form is escaped; other characters (Chinese names included)
// stay readable.
std::string percentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes of 0x80 and up are not controls here, so UTF-8 text passes unescaped; "@" (0x40)
        // becomes "%40".
        if (isControl(byte) || byte == ' ' ||
            std::string_view("%:@/?#[]").find(c) != std::string_view::npos) {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0F]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

bool validName(std::string_view host) {
    // 253 bytes is the longest textual DNS name.
    if (host.size() > 253) {
        return false;
    }
    if (host.find_first_not_of("0123456789.") == std::string_view::npos) {
        // All digits and dots is an IPv4 address or nothing: "999.1.1.1" is no name either.
        const std::string text(host);
        in_addr address{};
        // inet_pton takes only the four-part dotted form, so "1.2.3" is refused as well.
        return ::inet_pton(AF_INET, text.c_str(), &address) == 1;
    }
    for (std::string_view label : splitText(host, ".")) {
        // An empty label, one over 63 bytes, or one with a byte other than ASCII letters, digits,
        // "-" and "_" refuses the name.
        if (label.empty() || label.size() > 63 ||
            label.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                    "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_") !=
                std::string_view::npos) {
            return false;
        }
    }
    // A trailing dot is refused here in any case.
    return !host.ends_with('.');
}

bool validIpv6(std::string_view host) {
    const std::string text(host);
    in6_addr address{};
    return ::inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

ProxyParse failure(const char* reason) {
    return ProxyParse{std::nullopt, reason};
}

// Reads the credentials before the "@" into proxy; the reason when they are not valid.
const char* readCredentials(std::string_view userInfo, ProxySetting& proxy) {
    // The first colon splits user from password, so a password may hold raw colons but a user name
    // needs %3A.
    const std::size_t colon = userInfo.find(':');
    std::optional<std::string> user = percentDecode(userInfo.substr(0, colon));
    std::optional<std::string> password =
        colon == std::string_view::npos ? std::string() : percentDecode(userInfo.substr(colon + 1));
    if (!user || !password) {
        return kBadEscape;
    }
    if (user->empty()) {
        return kNoUser;
    }
    // Checked after decoding, so an escaped control such as %0A is caught too.
    auto hasControl = [](const std::string& text) {
        return std::any_of(text.begin(), text.end(),
                           [](char c) { return isControl(static_cast<unsigned char>(c)); });
    };
    if (hasControl(*user) || hasControl(*password)) {
        return kControlInCredentials;
    }
    // The limits count decoded bytes, not typed characters.
    if (user->size() > kMaxCredentialBytes || password->size() > kMaxCredentialBytes) {
        return kLongCredentials;
    }
    // proxy is written only once every check has passed.
    proxy.user = std::move(*user);
    proxy.password = std::move(*password);
    return nullptr;
}

const char* readPort(std::string_view text, ProxySetting& proxy) {
    if (text.empty()) {
        return kNoPort;
    }
    // At most five digits keeps the sum below 100000, so it cannot overflow; "00080" reads as 80,
    // while "0" and "65536" fail the range check.
    if (text.size() > 5 || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return kBadPort;
    }
    int port = 0;
    for (char c : text) {
        port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) {
        return kBadPort;
    }
    proxy.port = port;
    return nullptr;
}

// Reads host and port of "host:port" or "[v6]:port" into proxy.
const char* readHostAndPort(std::string_view authority, ProxySetting& proxy) {
    std::string_view afterHost;
    // A bracketed host is an IPv6 address: "[::1]:8080" gives host "::1" and leaves ":8080".
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            return kBadHost;
        }
        const std::string_view host = authority.substr(1, close - 1);
        if (host.empty()) {
            return kNoHost;
        }
        if (!validIpv6(host)) {
            return kBadHost;
        }
        proxy.host = AsciiLower(host);
        afterHost = authority.substr(close + 1);
    } else {
        const std::size_t colon = authority.find(':');
        // A second colon outside brackets means an unbracketed IPv6 address such as "::1:8080",
        // which cannot be told apart from its port.
        if (colon != std::string_view::npos &&
            authority.find(':', colon + 1) != std::string_view::npos) {
            return kBareIpv6;
        }
        const std::string_view host = authority.substr(0, colon);
        if (host.empty()) {
            return kNoHost;
        }
        if (!validName(host)) {
            return kBadHost;
        }
        proxy.host = AsciiLower(host);
        afterHost = colon == std::string_view::npos ? std::string_view() : authority.substr(colon);
    }
    // A port is always required.
    if (afterHost.empty()) {
        return kNoPort;
    }
    // Text after "]" that is not a port, as in "[::1]x", is extra.
    if (afterHost.front() != ':') {
        return kExtra;
    }
    return readPort(afterHost.substr(1), proxy);
}

// Spaces, control bytes and the UTF-8 ideographic space anywhere in the trimmed text refuse it; a
// space in credentials has to be written %20.
bool hasBadCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) {
                           const auto byte = static_cast<unsigned char>(c);
                           return isControl(byte) || byte == ' ';
                       }) ||
           text.find("\u3000") != std::string_view::npos;
}

}  // namespace

bool operator==(const ProxySetting& a, const ProxySetting& b) {
    return a.scheme == b.scheme && a.host == b.host && a.port == b.port && a.user == b.user &&
           a.password == b.password;
}

ProxyParse ParseProxySetting(std::string_view text) {
    text = trimBlanks(text);
    if (text.empty()) {
        // Text empty after trimming returns a default ProxyParse rather than a failure reason.
        return {};
    }
    if (hasBadCharacter(text)) {
        return failure(kBadCharacters);
    }
    // The scheme is required: "host:8080" alone is refused.
    const std::size_t separator = text.find("://");
    if (separator == std::string_view::npos) {
        return failure(kBadScheme);
    }
    ProxySetting proxy;
    proxy.scheme = AsciiLower(text.substr(0, separator));
    if (std::find(std::begin(kSchemes), std::end(kSchemes), proxy.scheme) == std::end(kSchemes)) {
        return failure(kBadScheme);
    }
    std::string_view rest = text.substr(separator + 3);
    // The last "@" ends the credentials: nothing after the host may hold one, and a password
    // typed with a bare "@" still reads as meant.
    if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) {
        if (const char* error = readCredentials(rest.substr(0, at), proxy)) {
            return failure(error);
        }
        rest = rest.substr(at + 1);
    }
    // The host ends at the first "/", "?" or "#" after the credentials.
    const std::size_t end = rest.find_first_of("/?#");
    const std::string_view tail = end == std::string_view::npos ? "" : rest.substr(end);
    if (const char* error = readHostAndPort(rest.substr(0, end), proxy)) {
        return failure(error);
    }
    // Only a lone trailing "/" may follow the port: "host:8080/" passes, "host:8080/x" does not.
    if (!tail.empty() && tail != "/") {
        return failure(kExtra);
    }
    return ProxyParse{std::move(proxy), {}};
}

std::string ProxyAddress(const ProxySetting& proxy) {
    // Only IPv6 hosts can hold a colon, since validName admits none, so they get their brackets
    // back.
    const bool ipv6 = proxy.host.find(':') != std::string::npos;
    return AsciiLower(proxy.scheme) + "://" + (ipv6 ? "[" + proxy.host + "]" : proxy.host) + ":" +
           std::to_string(proxy.port);
}

std::string ProxySettingText(const ProxySetting& proxy, bool maskPassword) {
    std::string address = ProxyAddress(proxy);
    if (proxy.user.empty()) {
        return address;
    }
    std::string credentials = percentEncode(proxy.user);
    if (!proxy.password.empty()) {
        credentials += ":";
        // The mask goes in unescaped, and an empty password leaves out the colon too.
        credentials += maskPassword ? std::string(kMaskedPassword) : percentEncode(proxy.password);
    }
    const std::size_t hostStart = address.find("://") + 3;
    return address.insert(hostStart, credentials + "@");
}

bool IsMaskedPassword(const ProxySetting& proxy) {
    // An exact comparison with the mask itself.
    return proxy.password == kMaskedPassword;
}

}  // namespace quillet::net
