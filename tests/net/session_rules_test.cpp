/*
 * Checks two helpers of the session code on fixed inputs. WithSessionCookies merges a session's
 * cookie pairs into a request's own header lines, and SetCookieValues collects the Set-Cookie
 * values from an answer's raw header block. Each table row pairs an input with the exact output
 * expected, and its text labels any failure.
 */
#include <gtest/gtest.h>

#include "net/session.h"

namespace quillet {
namespace {

using Lines = std::vector<std::string>;

// Each row holds the request's lines, the session's pairs as one string, and the exact lines
// expected back. For example, the second row keeps unb=mine, drops the session's unb=1, and
// appends only cookie2 and _nk_.
TEST(SessionRules, SessionCookiesJoinTheRequestsOwnCookieLine) {
    const struct {
        const char* what;
        Lines lines;
        const char* pairs;
        Lines expected;
    } cases[] = {
        {"no line of its own: one added last",
         {"User-Agent: x", "Referer: y"},
         "unb=1; _nk_=a",
         {"User-Agent: x", "Referer: y", "Cookie: unb=1; _nk_=a"}},
        {"its own cookies first and kept; a name it has is not sent twice",
         {"Cookie: t=abc; unb=mine", "Accept: */*"},
         "unb=1; cookie2=c; _nk_=a",
         {"Cookie: t=abc; unb=mine; cookie2=c; _nk_=a", "Accept: */*"}},
        {"any letter case of the name; a trailing separator is not doubled",
         {"COOKIE: t=abc;"},
         "unb=1",
         {"COOKIE: t=abc; unb=1"}},
        {"an empty line of its own", {"Cookie;"}, "unb=1", {"Cookie: unb=1"}},
        {"nothing from the session: the lines as they were",
         {"Cookie: t=abc"},
         "",
         {"Cookie: t=abc"}},
        {"every session name already there", {"Cookie: unb=mine"}, "unb=1", {"Cookie: unb=mine"}},
        {"a Cookie2 line is another header",
         {"Cookie2: x=1"},
         "unb=1",
         {"Cookie2: x=1", "Cookie: unb=1"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WithSessionCookies(c.lines, c.pairs), c.expected) << c.what;
    }
}

TEST(SessionRules, SetCookieValuesOfTheFinalAnswer) {
    const std::string headers =
        "HTTP/1.1 200 OK\r\n"
        "Set-Cookie: cookie2=new; Domain=.taobao.com; Path=/; HttpOnly\r\n"
        "Content-Type: text/html\r\n"
        "set-cookie:  _tb_token_=t \r\n"
        "X-Set-Cookie: no=1\r\n"
        "\r\n";
    // The header name matches in any letter case, so the lowercase set-cookie line counts, with
    // its surrounding spaces trimmed. X-Set-Cookie does not count. Attributes such as Domain and
    // Path stay in the value.
    EXPECT_EQ(SetCookieValues(headers),
              (Lines{"cookie2=new; Domain=.taobao.com; Path=/; HttpOnly", "_tb_token_=t"}));
    // An answer without a Set-Cookie line yields an empty list.
    EXPECT_TRUE(SetCookieValues("HTTP/1.1 204 No Content\r\n\r\n").empty());
}

}  // namespace
}  // namespace quillet
