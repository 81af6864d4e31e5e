#pragma once
// The marketplace's login: its password page, its QR-code page, and the session cookies a
// login sets. The login host sets them on the Taobao domain; a browser refuses a cookie for
// a foreign domain, so the login then passes through the Tmall pass host, which sets the same
// cookies on the Tmall domain, as the real marketplace does.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "fake-marketplace/answers.h"

namespace quillet::fake {

inline constexpr const char* kLoginHost = "login.taobao.localhost";
inline constexpr const char* kTmallPassHost = "pass.tmall.localhost";
inline constexpr const char* kTaobaoCookieDomain = "taobao.localhost";
inline constexpr const char* kTmallCookieDomain = "tmall.localhost";
inline constexpr const char* kLoginPostPath = "/newlogin/login.do";
inline constexpr const char* kQrCodePagePath = "/member/qrcode.htm";
inline constexpr const char* kQrLoginPath = "/member/qrlogin.do";
inline constexpr const char* kLoginDonePath = "/member/login_success.htm";
inline constexpr const char* kTmallPassPath = "/add";

struct LoginSession {
    std::string unb;  // the user number
    std::string nick;
    std::string cookie2;  // the session token
};

// A new session token: 32 hexadecimal digits, as the marketplace's cookie2 is.
std::string sessionToken(std::uint64_t seed, std::uint64_t n);
// Set-Cookie values of a session's three cookies on a domain, kept for a week from now.
std::vector<std::string> sessionCookies(const LoginSession& session, const std::string& domain,
                                        std::chrono::system_clock::time_point now);

// The password page; its form posts to the login host, the page to return to travelling in a
// hidden field. An error line is shown above the form when not empty.
std::string loginPage(const Site& site, const std::string& redirectUrl,
                      const std::string& error = {});
// The QR-code page, which logs in by itself a second after it loads (as if a phone had scanned
// it) through a refresh to base + kQrLoginPath.
std::string qrCodePage(const std::string& base, const std::string& redirectUrl);
// The plain page a login ends on, with a link back to the page it started from.
std::string loginDonePage(const std::string& redirectUrl);

}  // namespace quillet::fake
