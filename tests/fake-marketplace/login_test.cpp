// The login host and the login wall: the password and QR-code logins set the session cookies on
// the Taobao domain and, through the Tmall pass, on the Tmall domain; with the wall up, the
// searches and review lists send a client without a "unb" cookie to the login page.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "client.h"
#include "fake-marketplace/fake_marketplace.h"

namespace quillet::fake::test {
namespace {

constexpr const char* kDemoNickCookie = "%5Cu6D4B%5Cu8BD5%5Cu4E70%5Cu5BB6";
constexpr const char* kQrNickCookie = "%5Cu626B%5Cu7801%5Cu7528%5Cu6237";
constexpr const char* kRefusal = "请输入账户名和密码";

// True when part occurs anywhere in text; the page checks below test for fragments rather than
// whole bodies.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Percent-encodes every byte outside letters, digits and "-_.~", with upper-case hex, so URLs
// built here compare equal to the Location and redirectURL values the fake produces. It works on
// bytes, so a UTF-8 character becomes one escape per byte.
std::string encode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) != 0 || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            // High nibble, then low nibble: for '/' (0x2F), c >> 4 is 2 and c & 15 is 15, which
            // gives "%2F".
            out += {'%', hex[c >> 4], hex[c & 15]};
        }
    }
    return out;
}

// Turns each &amp; back into &, for URLs read out of HTML attributes. Each search starts again
// from the front, and text with no &amp; comes back unchanged.
std::string unescapeAmp(std::string text) {
    for (std::size_t at; (at = text.find("&amp;")) != std::string::npos;) {
        text.replace(at, 5, "&");
    }
    return text;
}

// Escapes only '&'. The pages are expected to render the redirect URL with just this escaping, so
// "?q=a&page=1" appears as "?q=a&amp;page=1".
std::string escapeAmp(const std::string& text) {
    std::string out;
    for (const char c : text) {
        out += c == '&' ? std::string("&amp;") : std::string(1, c);
    }
    return out;
}

// The redirect target of a 302, taken from the raw header block between "Location: " and that
// line's CRLF.
std::string location(const Reply& r) {
    return between(r.headers, "Location: ", "\r\n");
}

// One parsed Set-Cookie line: the cookie's value plus attributes such as Domain, Path, Expires and
// HttpOnly.
struct SetCookie {
    std::string value;
    std::map<std::string, std::string> attributes;  // by lower-case name; "" for a flag
};

// The Set-Cookie lines of an answer, by cookie name.
std::map<std::string, SetCookie> setCookies(const Reply& r) {
    // Each line is split on "; " into name=value, then attributes. A later line for the same
    // cookie name overwrites the earlier entry, so the map's size counts distinct names.
    std::map<std::string, SetCookie> out;
    for (const std::string& line : allBetween(r.headers, "Set-Cookie: ", "\r\n")) {
        std::vector<std::string> parts;
        for (std::size_t start = 0;;) {
            // The last part has no "; " after it. The search then returns npos, and substr(start,
            // npos - start) takes the rest of the line.
            const std::size_t end = line.find("; ", start);
            parts.push_back(line.substr(start, end - start));
            if (end == std::string::npos) {
                break;
            }
            start = end + 2;
        }
        // If the first part has no '=', eq is npos, and the whole part becomes the name. Because
        // npos + 1 wraps to 0, it also becomes the value.
        const std::size_t eq = parts[0].find('=');
        SetCookie& cookie = out[parts[0].substr(0, eq)];
        cookie.value = parts[0].substr(eq + 1);
        for (std::size_t i = 1; i < parts.size(); ++i) {
            const std::size_t at = parts[i].find('=');
            std::string name = parts[i].substr(0, at);
            // Names are lower-cased so that "HttpOnly" and "Expires" are found as "httponly" and
            // "expires". Values keep their case.
            for (char& c : name) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            // A bare flag such as HttpOnly is stored with an empty value. contains("httponly") is
            // what tells a flag apart from an absent attribute.
            cookie.attributes[name] = at == std::string::npos ? "" : parts[i].substr(at + 1);
        }
    }
    return out;
}

// Checks the three session cookies a login answer sets on a domain for a nick; gives their
// values by name.
std::map<std::string, std::string> expectSession(const Reply& r, const std::string& domain,
                                                 const std::string& nick) {
    // Exactly three Set-Cookie lines are expected: the session cookies and nothing more.
    const auto cookies = setCookies(r);
    EXPECT_EQ(cookies.size(), 3u) << r.headers;
    const std::time_t now = std::time(nullptr);
    std::map<std::string, std::string> values;
    for (const std::string name : {"unb", "_nk_", "cookie2"}) {
        SCOPED_TRACE(name);
        const auto it = cookies.find(name);
        if (it == cookies.end()) {
            ADD_FAILURE() << "not set: " << r.headers;
            continue;
        }
        // The attributes are copied because operator[] below inserts missing keys, which the const
        // map could not allow.
        auto attributes = it->second.attributes;
        values[name] = it->second.value;
        EXPECT_EQ(attributes["domain"], domain);
        EXPECT_EQ(attributes["path"], "/");
        // curl_getdate turns the Expires date into epoch seconds. The window of six to eight days
        // from now accepts a lifetime of about a week, without depending on the second the reply
        // was made.
        const std::time_t expires = curl_getdate(attributes["expires"].c_str(), nullptr);
        EXPECT_GT(expires, now + 6 * 86400) << attributes["expires"];
        EXPECT_LT(expires, now + 8 * 86400) << attributes["expires"];
        // Only cookie2 must carry HttpOnly; unb and _nk_ must not.
        EXPECT_EQ(attributes.contains("httponly"), name == "cookie2");
    }
    // unb and _nk_ depend on the nick alone, so they are compared with the functions that compute
    // them. cookie2 must be 32 lower-case hex characters.
    EXPECT_EQ(values["unb"], LoginUserNumber(nick));
    EXPECT_EQ(values["_nk_"], NickCookieValue(nick));
    EXPECT_EQ(values["cookie2"].size(), 32u);
    EXPECT_EQ(values["cookie2"].find_first_not_of("0123456789abcdef"), std::string::npos);
    return values;
}

// A form POST. The url-encoded Content-Type marks the body as form fields for the login host.
Request post(const std::string& body) {
    Request r;
    r.method = "POST";
    r.body = body;
    r.headers = {"Content-Type: application/x-www-form-urlencoded"};
    return r;
}

class Login : public ::testing::Test {
protected:
    static Options https() {
        Options o;
        o.httpsEndpoints = true;
        return o;
    }
    // The host names used here all share the market's one port and are told apart by name.
    std::string hostPort(const std::string& host) const {
        return host + ":" + std::to_string(market.port());
    }
    std::string loginBase() const { return "https://" + hostPort("login.taobao.localhost"); }
    // The pass URL up to its query. Login redirects are checked only to start with it, because the
    // query carries session data the test cannot predict.
    std::string passPrefix() const {
        return "https://" + hostPort("pass.tmall.localhost") + "/add?";
    }
    // The page a login returns to: a search page, with an & to escape on the way.
    std::string back() const { return market.baseUrl(kMobileSearch) + "/search?q=a&page=1"; }

    // Built through https() for each test, so every test starts with a market of its own.
    FakeMarketplace market{https()};
};

TEST_F(Login, ThePageHasThePasswordFormAndTheQrCodeLink) {
    EXPECT_EQ(market.baseUrl(kLogin), loginBase());
    // The endpoints file lists the login host on a line of its own as "login=" followed by the
    // same base URL.
    EXPECT_TRUE(contains(market.endpointsFileText(), "\nlogin=" + loginBase() + "\n"));

    // redirectURL is sent percent-encoded. The page must put it back decoded (and &-escaped) in
    // the hidden field, and encoded again in the QR-code link.
    const Reply r = fetch(loginBase() + kLoginPagePath + "?redirectURL=" + encode(back()));
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(contains(r.headers, "Content-Type: text/html;charset=UTF-8\r\n")) << r.headers;
    EXPECT_TRUE(contains(r.body, "<meta charset=\"utf-8\" />"));
    // The form action has no scheme, so the form posts over whichever scheme the page was loaded
    // with.
    EXPECT_TRUE(contains(r.body, "<form id=\"login-form\" action=\"//" +
                                     hostPort("login.taobao.localhost") +
                                     "/newlogin/login.do\" method=\"post\""));
    EXPECT_TRUE(contains(r.body, "name=\"fm-login-id\""));
    EXPECT_TRUE(contains(r.body, "name=\"fm-login-password\""));
    EXPECT_TRUE(contains(r.body, "name=\"redirectURL\" value=\"" + escapeAmp(back()) + "\""));
    EXPECT_TRUE(contains(r.body, "/member/qrcode.htm?redirectURL=" + encode(back()) + "\""));
    EXPECT_FALSE(contains(r.body, kRefusal));
}

TEST_F(Login, ThePasswordFormSetsTheCookiesOnTaobaoThenOnTmall) {
    // The nick is encoded as a form value. "secret%21" is an arbitrary password, and the wall test
    // later logs in with "x".
    const std::string form = "fm-login-id=" + encode(kDemoLoginNick) +
                             "&fm-login-password=secret%21&redirectURL=" + encode(back());
    const Reply taobao = fetch(loginBase() + "/newlogin/login.do", post(form));
    EXPECT_EQ(taobao.status, 302);
    const auto session = expectSession(taobao, "taobao.localhost", kDemoLoginNick);
    EXPECT_EQ(session.at("_nk_"), kDemoNickCookie);
    // rfind(prefix, 0) == 0 is a starts-with test: the login answer hands the client on to the
    // pass host.
    EXPECT_EQ(location(taobao).rfind(passPrefix(), 0), 0u) << taobao.headers;

    const Reply tmall = fetch(location(taobao));
    EXPECT_EQ(tmall.status, 302);
    // Following the pass URL must set the very same three values on tmall.localhost, so both
    // domains carry one session.
    EXPECT_EQ(expectSession(tmall, "tmall.localhost", kDemoLoginNick), session);
    // The pass then sends the client to the login host's success page, carrying the original
    // redirectURL encoded again.
    EXPECT_EQ(location(tmall),
              loginBase() + "/member/login_success.htm?redirectURL=" + encode(back()));

    const Reply done = fetch(location(tmall));
    EXPECT_EQ(done.status, 200);
    EXPECT_TRUE(contains(done.body, "<title>登录成功</title>"));
    EXPECT_TRUE(contains(done.body, "<a href=\"" + escapeAmp(back()) + "\">"));

    // Each login is a session of its own; the nick keeps its number.
    const Reply again = fetch(loginBase() + "/newlogin/login.do", post(form));
    const auto second = expectSession(again, "taobao.localhost", kDemoLoginNick);
    // A new cookie2 shows a new session for each login, while unb stays tied to the nick.
    EXPECT_NE(second.at("cookie2"), session.at("cookie2"));
    EXPECT_EQ(second.at("unb"), session.at("unb"));

    // The pass sets nothing for a session the login host never opened.
    const Reply forged = fetch(passPrefix() + "cookie2=0123456789abcdef0123456789abcdef");
    EXPECT_EQ(forged.status, 302);
    EXPECT_TRUE(setCookies(forged).empty());
    EXPECT_EQ(location(forged), loginBase() + kLoginPagePath);
}

// A client's own cookie engine accepts each host's cookies for its domain, and sends them back
// to every host of that domain.
TEST_F(Login, AClientKeepsTheCookiesOfBothDomainsAndPassesTheWall) {
    // A file name tied to the process ID keeps concurrent test runs from sharing a jar. Removing
    // it first keeps cookies from an earlier run out.
    const std::string jar = (std::filesystem::temp_directory_path() /
                             ("quillet-login-" + std::to_string(::getpid()) + ".cookies"))
                                .string();
    std::filesystem::remove(jar);
    // With redirects followed, one fetch runs through the login, the pass and the success page.
    // The nick holds only characters that _nk_ leaves as they are.
    Request request = post("fm-login-id=tb_buyer-1&fm-login-password=x");
    request.followRedirects = true;
    request.cookieFile = jar;
    const Reply done = fetch(loginBase() + "/newlogin/login.do", request);
    EXPECT_EQ(done.status, 200);
    EXPECT_TRUE(contains(done.body, "登录成功"));

    // The jar is a Netscape-format cookie file: seven tab-separated fields, with the domain first
    // and the name and value last.
    std::ifstream in(jar);
    std::set<std::string> kept;  // "domain name=value"
    for (std::string line; std::getline(in, line);) {
        const std::string httpOnly = "#HttpOnly_";
        // HttpOnly cookies are written behind a "#HttpOnly_" prefix. The prefix is stripped so
        // those lines are still parsed, while other '#' lines are comments.
        if (line.rfind(httpOnly, 0) == 0) {
            line.erase(0, httpOnly.size());
        } else if (line.empty() || line[0] == '#') {
            continue;
        }
        std::vector<std::string> fields;
        for (std::size_t start = 0;;) {
            const std::size_t tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab - start));
            if (tab == std::string::npos) {
                break;
            }
            start = tab + 1;
        }
        ASSERT_EQ(fields.size(), 7u) << line;
        // cookie2 is left out of the comparison because its value is random for each login.
        if (fields[5] != "cookie2") {
            kept.insert(fields[0] + " " + fields[5] + "=" + fields[6]);
        }
    }
    const std::string unb = LoginUserNumber("tb_buyer-1");
    // The leading dots show each Domain attribute was accepted, so each cookie goes to every host
    // of its domain.
    EXPECT_EQ(kept, (std::set<std::string>{
                        ".taobao.localhost unb=" + unb, ".taobao.localhost _nk_=tb_buyer-1",
                        ".tmall.localhost unb=" + unb, ".tmall.localhost _nk_=tb_buyer-1"}));

    // With the wall up, the jar's unb cookie lets both a review list and a search through with 200
    // instead of a redirect.
    market.setRequireLogin(true);
    Request withJar;
    withJar.cookieFile = jar;
    EXPECT_EQ(
        fetch(market.baseUrl(kTmallRate) + "/list_detail_rate.htm?itemId=523456789013", withJar)
            .status,
        200);
    EXPECT_EQ(fetch(market.baseUrl(kMobileSearch) + "/search?q=a", withJar).status, 200);
    std::filesystem::remove(jar);
}

TEST_F(Login, AnIncompleteFormIsAnsweredWithTheFormAndAnErrorLine) {
    const std::string redirect = "&redirectURL=" + encode(back());
    // Each case blanks or drops a field; the empty string posts only redirectURL.
    for (const std::string fields :
         {"fm-login-id=&fm-login-password=x", "fm-login-id=a&fm-login-password=",
          "fm-login-id=&fm-login-password=", "fm-login-password=x", "fm-login-id=a", ""}) {
        SCOPED_TRACE(fields);
        const Reply r = fetch(loginBase() + "/newlogin/login.do", post(fields + redirect));
        EXPECT_EQ(r.status, 200);
        EXPECT_TRUE(setCookies(r).empty()) << r.headers;
        EXPECT_TRUE(contains(r.body, kRefusal));
        EXPECT_TRUE(contains(r.body, "<form id=\"login-form\""));
        // The refused form keeps redirectURL, so a second try still returns to the page first
        // asked for.
        EXPECT_TRUE(contains(r.body, "name=\"redirectURL\" value=\"" + escapeAmp(back()) + "\""));
    }
}

TEST_F(Login, TheQrCodePageLogsInByItselfASecondLater) {
    const Reply page = fetch(loginBase() + "/member/qrcode.htm?redirectURL=" + encode(back()));
    EXPECT_EQ(page.status, 200);
    // The refresh URL sits in an attribute, where its '&' appears as &amp;, so it is unescaped
    // before the comparison.
    const std::string refresh =
        unescapeAmp(between(page.body, "<meta http-equiv=\"refresh\" content=\"", "\""));
    const std::string target = loginBase() + "/member/qrlogin.do?redirectURL=" + encode(back());
    // A refresh after one second to qrlogin.do, with the same redirectURL.
    EXPECT_EQ(refresh, "1;url=" + target) << page.body;

    const Reply taobao = fetch(target);
    EXPECT_EQ(taobao.status, 302);
    // The QR route logs in as kQrLoginNick with no form, then takes the same pass route as the
    // password login.
    const auto session = expectSession(taobao, "taobao.localhost", kQrLoginNick);
    EXPECT_EQ(session.at("_nk_"), kQrNickCookie);
    EXPECT_EQ(location(taobao).rfind(passPrefix(), 0), 0u) << taobao.headers;
    const Reply tmall = fetch(location(taobao));
    EXPECT_EQ(expectSession(tmall, "tmall.localhost", kQrLoginNick), session);
    EXPECT_TRUE(contains(fetch(location(tmall)).body, "登录成功"));
}

TEST(LoginCookies, TheNickIsEscapedAndEncodedAsTheMarketplaceDoes) {
    // Unreserved ASCII passes through unchanged, and other ASCII is percent-encoded, with a space
    // becoming %20. Non-ASCII becomes a %5Cu escape for each UTF-16 unit in upper-case hex. Each
    // bad UTF-8 byte, including each byte of a cut-off sequence, gives U+FFFD.
    const struct {
        std::string nick;
        std::string cookie;
    } cases[] = {
        {kDemoLoginNick, kDemoNickCookie},
        {"tb_buyer-1.x~", "tb_buyer-1.x~"},
        {"小a b", "%5Cu5C0Fa%20b"},
        {"a&b=c;d", "a%26b%3Dc%3Bd"},
        {"\xF0\x9F\x98\x80", "%5CuD83D%5CuDE00"},  // beyond 16 bits: a surrogate pair
        {"\xFF"
         "a\xE6\xB5",
         "%5CuFFFDa%5CuFFFD%5CuFFFD"},  // broken UTF-8
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nick);
        EXPECT_EQ(NickCookieValue(c.nick), c.cookie);
    }
    // For every nick tried, the empty one included, LoginUserNumber gives the same result twice,
    // 13 digits beginning with "22", and all five numbers differ.
    std::set<std::string> numbers;
    for (const char* nick : {kDemoLoginNick, kQrLoginNick, "a", "b", ""}) {
        const std::string unb = LoginUserNumber(nick);
        EXPECT_EQ(unb.size(), 13u);
        EXPECT_EQ(unb.rfind("22", 0), 0u);
        EXPECT_EQ(unb.find_first_not_of("0123456789"), std::string::npos);
        EXPECT_EQ(unb, LoginUserNumber(nick));
        numbers.insert(unb);
    }
    EXPECT_EQ(numbers.size(), 5u);
}

TEST(LoginWall, SendsTheSearchesAndReviewsToTheLoginPageWithoutUnb) {
    Options options;
    options.httpsEndpoints = true;
    FakeMarketplace market(options);
    // The login page URL is built by hand, to check the URL the fake builds for itself.
    const std::string loginPage =
        "https://login.taobao.localhost:" + std::to_string(market.port()) + kLoginPagePath;
    // walled marks the searches and review lists; suggest, the item pages, the update file and the
    // login page stay open.
    const struct {
        const char* endpoint;
        std::string pathAndQuery;
        bool walled;
    } cases[] = {
        {kMobileSearch, "/search?q=%E8%BF%9E%E8%A1%A3%E8%A3%99&n=20&page=2", true},
        {kDesktopSearch, "/search?q=abc&s=44", true},
        {kTaobaoRate, "/feedRateList.htm?auctionNumId=523456789012&currentPageNum=1", true},
        {kTmallRate, "/list_detail_rate.htm?itemId=523456789013&currentPage=1", true},
        {kSuggest, "/sug?q=abc&callback=cb", false},
        {kTaobaoItem, "/item.htm?id=523456789012", false},
        {kTmallItem, "/item.htm?id=523456789013", false},
        {kUpdate, "/yz/bb.txt", false},
        {kLogin, kLoginPagePath, false},
    };
    // Bodies taken without the wall, so that a logged-in client can later be shown to get the very
    // same answer.
    std::map<std::string, std::string> clean;
    for (const auto& c : cases) {
        const Reply r = fetch(market.baseUrl(c.endpoint) + c.pathAndQuery);
        ASSERT_EQ(r.status, 200) << c.endpoint;
        clean[c.endpoint] = r.body;
    }

    market.setRequireLogin(true);
    // The unb value here is arbitrary; a non-empty unb is all the wall checks for, as the "unb=1"
    // requests further down also show.
    const std::string session = "_nk_=" + std::string(kDemoNickCookie) + "; unb=2200000000001";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.endpoint);
        const std::string url = market.baseUrl(c.endpoint) + c.pathAndQuery;
        // Without a login: no cookie, an empty unb, or only other cookies.
        for (const std::vector<std::string>& headers :
             {std::vector<std::string>{}, {"Cookie: unb="}, {"Cookie: _nk_=a; cookie2=b"}}) {
            const Reply r = fetch(url, Request{.headers = headers});
            if (c.walled) {
                EXPECT_EQ(r.status, 302);
                // The wall's Location carries the full requested URL, percent-encoded, as
                // redirectURL.
                EXPECT_EQ(location(r), loginPage + "?redirectURL=" + encode(url));
            } else {
                EXPECT_EQ(r.status, 200);
            }
        }
        const Reply in = fetch(
            url, Request{.headers = {"Cookie: " + session, "Via: 1.1 proxy.localhost (squid)"}});
        EXPECT_EQ(in.status, 200);
        EXPECT_EQ(in.body, clean[c.endpoint]);
        // The request log keeps what a client sent, for the program's tests to look at.
        const LoggedRequest sent = market.requests(c.endpoint).back();
        EXPECT_EQ(sent.header("Cookie"), session);
        EXPECT_EQ(sent.header("Via"), "1.1 proxy.localhost (squid)");
    }

    // Followed, the wall ends on the login page, which returns to the page asked for.
    const std::string search = market.baseUrl(kMobileSearch) + "/search?q=a&page=1";
    const Reply page = fetch(search, Request{.followRedirects = true});
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(contains(page.body, "name=\"redirectURL\" value=\"" + escapeAmp(search) + "\""));

    // A turned-away request spends none of the endpoint's fault.
    Fault once;
    once.times = 1;
    market.setFault(kMobileSearch, once);
    // With one 500 armed: the redirected request leaves it armed, the first logged-in request uses
    // it up and gets 500, and the next gets 200.
    EXPECT_EQ(fetch(search).status, 302);
    EXPECT_EQ(fetch(search, Request{.headers = {"Cookie: unb=1"}}).status, 500);
    EXPECT_EQ(fetch(search, Request{.headers = {"Cookie: unb=1"}}).status, 200);

    // Dropping the wall opens every endpoint again.
    market.setRequireLogin(false);
    for (const auto& c : cases) {
        EXPECT_EQ(fetch(market.baseUrl(c.endpoint) + c.pathAndQuery).status, 200) << c.endpoint;
    }

    // Set from the start through the options, over plain http as well.
    Options walled;
    walled.requireLogin = true;
    FakeMarketplace other(walled);
    const std::string plain = other.baseUrl(kDesktopSearch) + "/search?q=a";
    const Reply r = fetch(plain);
    EXPECT_EQ(r.status, 302);
    // Without httpsEndpoints, the redirect uses http, and its port is the second market's own.
    EXPECT_EQ(location(r), "http://login.taobao.localhost:" + std::to_string(other.port()) +
                               kLoginPagePath + "?redirectURL=" + encode(plain));
}

}  // namespace
}  // namespace quillet::fake::test
