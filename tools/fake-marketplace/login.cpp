#include "fake-marketplace/login.h"

#include <cstdio>
#include <ctime>

#include "fake-marketplace/catalog.h"
#include "fake-marketplace/fake_marketplace.h"

namespace quillet::fake {

namespace {

// The next code point of UTF-8 text; a byte that starts no valid sequence gives U+FFFD.
char32_t nextCodePoint(const std::string& text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // The caller must keep pos below text.size(), because the lead byte is read without a bounds
    // check.
    const unsigned char lead = byte(pos);
    int length = 0;
    char32_t cp = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    // The top bits of the lead byte give the sequence length. Continuation bytes (10xxxxxx) and
    // bytes from F8 up match no pattern and leave length at 0.
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
        least = 0x10000;
    }
    // On any failure pos moves on by a single byte, so the bytes after a broken lead are decoded
    // again as fresh characters.
    if (length == 0 || pos + static_cast<std::size_t>(length) > text.size()) {
        ++pos;
        return 0xFFFD;
    }
    for (int i = 1; i < length; ++i) {
        const unsigned char c = byte(pos + static_cast<std::size_t>(i));
        if ((c & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        // Each continuation byte adds six bits. For example, C3 A9 gives (0x03 << 6) | 0x29 =
        // 0xE9.
        cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms (such as C0 80 for U+0000), values above U+10FFFF and surrogate halves all
    // count as invalid.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return 0xFFFD;
    }
    pos += static_cast<std::size_t>(length);
    return cp;
}

void appendEscape(std::string& out, char32_t unit) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(unit));
    out += buf;
}

// An HTTP date (IMF-fixdate), written without the C locale's help.
std::string httpDate(std::chrono::system_clock::time_point at) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // gmtime_r gives UTC fields, and the day and month names come from the fixed tables rather
    // than from strftime, so the locale cannot change them.
    const std::time_t t = std::chrono::system_clock::to_time_t(at);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[tm.tm_wday],
                  tm.tm_mday, months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
    return buf;
}

// With no page to return to, the address is returned unchanged, without an empty query.
std::string withRedirect(const std::string& address, const std::string& redirectUrl) {
    return redirectUrl.empty() ? address : address + "?redirectURL=" + percentEncode(redirectUrl);
}

}  // namespace

// Always 13 digits: "22" followed by the mix value reduced modulo 10^11 and zero-padded to 11
// digits. A value of 42 gives "2200000000042".
std::string LoginUserNumber(const std::string& nick) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "22%011llu",
                  static_cast<unsigned long long>(mix(0, nick, 2200) % 100000000000ULL));
    return buf;
}

std::string NickCookieValue(const std::string& nick) {
    std::string escaped;
    for (std::size_t pos = 0; pos < nick.size();) {
        const char32_t cp = nextCodePoint(nick, pos);
        if (cp < 0x80) {
            escaped.push_back(static_cast<char>(cp));
        } else if (cp < 0x10000) {
            appendEscape(escaped, cp);
        } else {
            // Beyond the 16-bit plane a character is written as its surrogate pair, as script
            // engines do.
            const char32_t v = cp - 0x10000;
            // For U+1F600, v is 0xF600, which gives the pair D83D and DE00.
            appendEscape(escaped, 0xD800 + (v >> 10));
            appendEscape(escaped, 0xDC00 + (v & 0x3FF));
        }
    }
    return percentEncode(escaped);
}

// The two halves use n and n + 2^40, so neighbouring values of n do not share a half. Each half is
// zero-padded to 16 hex digits.
std::string sessionToken(std::uint64_t seed, std::uint64_t n) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%016llx%016llx",
                  static_cast<unsigned long long>(mix(seed, "cookie2", n)),
                  static_cast<unsigned long long>(mix(seed, "cookie2", n + (1ULL << 40))));
    return buf;
}

std::vector<std::string> sessionCookies(const LoginSession& session, const std::string& domain,
                                        std::chrono::system_clock::time_point now) {
    // Max-Age 604800 is 7 × 86400 seconds, which matches the Expires date a week from now.
    const std::string tail = "; Domain=" + domain +
                             "; Path=/; Expires=" + httpDate(now + std::chrono::days(7)) +
                             "; Max-Age=604800";
    // Only cookie2, the session token, is marked HttpOnly.
    return {
        "unb=" + session.unb + tail,
        "_nk_=" + NickCookieValue(session.nick) + tail,
        "cookie2=" + session.cookie2 + tail + "; HttpOnly",
    };
}

std::string loginPage(const Site& site, const std::string& redirectUrl, const std::string& error) {
    // The address has no scheme, so the browser follows the login host using the page's own
    // scheme.
    const std::string login = "//" + site.hostPort(kLoginHost);
    std::string errorLine;
    // The error and the redirect both pass through htmlAttr before they reach the markup.
    if (!error.empty()) {
        errorLine = "<div id=\"login-error\" class=\"login-error\"><div class=\"error-msg\">" +
                    htmlAttr(error) + "</div></div>\n";
    }
    return "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\" />\n"
           "<title>淘宝网 - 淘！我喜欢</title>\n"
           "<meta name=\"spm-id\" content=\"a2107\" />\n"
           "<link rel=\"stylesheet\" href=\"//g.alicdn.localhost/vip/login/0.5.43/css/"
           "index.css\" />\n</head>\n<body class=\"login-page\">\n"
           "<div id=\"content\" class=\"content\">\n<div class=\"login-box\">\n"
           "<div class=\"login-title\">密码登录</div>\n" +
           errorLine + "<form id=\"login-form\" action=\"" + login + kLoginPostPath +
           "\" method=\"post\" autocomplete=\"off\">\n"
           "<div class=\"fm-field\"><input id=\"fm-login-id\" type=\"text\" "
           "name=\"fm-login-id\" class=\"fm-text\" placeholder=\"会员名/邮箱/手机号\" /></div>\n"
           "<div class=\"fm-field\"><input id=\"fm-login-password\" type=\"password\" "
           "name=\"fm-login-password\" class=\"fm-text\" placeholder=\"请输入登录密码\" /></div>\n"
           "<input type=\"hidden\" name=\"redirectURL\" value=\"" +
           htmlAttr(redirectUrl) +
           "\" />\n<div class=\"fm-btn\"><button type=\"submit\" class=\"fm-button fm-submit "
           "password-login\">登录</button></div>\n</form>\n"
           "<div class=\"login-switch\"><a id=\"qrcode-login\" class=\"qrcode-login\" href=\"" +
           htmlAttr(withRedirect(login + kQrCodePagePath, redirectUrl)) +
           "\">扫码登录更安全</a></div>\n"
           "<div class=\"login-links\"><a href=\"" +
           login + "/member/forget_pwd.htm\">忘记密码</a> <a href=\"" + login +
           "/member/reg/fill_mobile.htm\">免费注册</a></div>\n</div>\n</div>\n"
           "<script src=\"//g.alicdn.localhost/vip/login/0.5.43/js/login.js\"></script>\n"
           "</body>\n</html>\n";
}

// The refresh target and the redirect both pass through htmlAttr. base is given by the caller, not
// taken from a Site.
std::string qrCodePage(const std::string& base, const std::string& redirectUrl) {
    return "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\" />\n"
           "<meta http-equiv=\"refresh\" content=\"1;url=" +
           htmlAttr(withRedirect(base + kQrLoginPath, redirectUrl)) +
           "\" />\n<title>淘宝网 - 扫码登录</title>\n</head>\n<body class=\"login-page\">\n"
           "<div class=\"login-box qrcode-box\">\n<div class=\"login-title\">手机扫码登录</div>\n"
           "<div id=\"qrcode-img\" class=\"qrcode-img\"></div>\n"
           "<div class=\"qrcode-desc\">打开<em>手机淘宝</em>扫一扫登录</div>\n"
           "<div class=\"qrcode-status\">已扫码，请在手机上确认登录</div>\n"
           "</div>\n</body>\n</html>\n";
}

std::string loginDonePage(const std::string& redirectUrl) {
    std::string back;
    // rfind(prefix, 0) == 0 is a prefix test. An empty or relative redirect gets no link back.
    if (redirectUrl.rfind("http://", 0) == 0 || redirectUrl.rfind("https://", 0) == 0) {
        back = "<p><a href=\"" + htmlAttr(redirectUrl) + "\">返回原页面</a></p>\n";
    }
    return "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\" />\n<title>登录成功</title>\n"
           "</head>\n<body>\n<h1>登录成功</h1>\n" +
           back + "</body>\n</html>\n";
}

}  // namespace quillet::fake
