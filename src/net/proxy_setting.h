#pragma once
// The proxy the user saves for every request: its text form, read strictly so that a typing
// mistake is reported rather than silently sending everything elsewhere (or nowhere).

#include <optional>
#include <string>
#include <string_view>

namespace quillet::net {

struct ProxySetting {
    std::string scheme;  // http, https, socks5 or socks5h (names resolved at the proxy)
    std::string host;    // a name, an IPv4 address or an IPv6 address without brackets
    int port = 0;
    std::string user;  // sent as these bytes; empty: no credentials
    std::string password;
};

bool operator==(const ProxySetting& a, const ProxySetting& b);

struct ProxyParse {
    std::optional<ProxySetting> proxy;  // empty with an empty error: a direct connection
    std::string error;                  // why the text is no proxy; empty when it is valid
};

// What the window shows for a saved password, and what comes back unchanged when the user
// edits only the rest.
inline constexpr std::string_view kMaskedPassword = "***";

// Reads scheme://[user[:password]@]host:port[/]: the scheme in any letter case, user and
// password percent-decoded, an IPv6 host in brackets. Blank text (blanks trimmed) is valid and
// means a direct connection. error is a short reason in Chinese.
ProxyParse ParseProxySetting(std::string_view text);

// The text form ParseProxySetting reads back: scheme in lower case, credentials
// percent-encoded where they would break the form, the password as kMaskedPassword when
// maskPassword is set.
std::string ProxySettingText(const ProxySetting& proxy, bool maskPassword);

// scheme://host:port, never any credentials: the address libcurl connects to, safe to log.
std::string ProxyAddress(const ProxySetting& proxy);

// Whether the password is the mask, that is, the user kept the saved password.
bool IsMaskedPassword(const ProxySetting& proxy);

}  // namespace quillet::net
