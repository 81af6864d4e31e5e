#pragma once
// The logged-in marketplace session as the network layer sees it: the cookies a request to a
// marketplace host carries, and the cookies the marketplace renews in its answers. The session
// itself (a cookie jar matching by RFC 6265, and its copy on disk) is made at start by the
// program and reaches a request through its network (net/network.h); without one, requests go
// out as before.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

class MarketplaceSession {
public:
    virtual ~MarketplaceSession() = default;
    // Whether the marketplace's login cookies are held; the nick they name ("" when not).
    virtual bool loggedIn() = 0;
    virtual std::string nick() = 0;
    // "name=value; …" of the session cookies the address may receive: domain, path, Secure
    // and expiry matched as RFC 6265 says; empty when none.
    virtual std::string cookiePairsFor(std::string_view url) = 0;
    // The Set-Cookie values of an answer from the address; renewed cookies replace the held ones.
    virtual void takeSetCookies(std::string_view url, const std::vector<std::string>& values) = 0;
    // A login page answered although the session was sent: the marketplace no longer takes it.
    virtual void markExpired() = 0;
    virtual bool expired() = 0;
};

// The header lines with the session's pairs merged in: a Cookie line of the request's own keeps
// its cookies, and the session's cookies of other names follow them on that line; without one,
// a Cookie line is added last. Pairs in "name=value; …" form.
std::vector<std::string> WithSessionCookies(std::vector<std::string> headerLines,
                                            std::string_view pairs);

// The values of every Set-Cookie line of a raw header block (any letter case), in order.
std::vector<std::string> SetCookieValues(std::string_view rawHeaders);

}  // namespace quillet
