// The session's cookies over real HTTP: which requests carry them (RFC 6265 matching by Qt's
// jar, marketplace hosts only, never after a redirect to a foreign host), how renewals come
// back, and the private copy on disk.
#include <gtest/gtest.h>

#include <QDateTime>
#include <fstream>
#include <sstream>

#include "marketplace.h"
#include "net/endpoints.h"
#include "net/network.h"
#include "net/web_access.h"
#include "private_home.h"
#include "raw_server.h"
#include "session/account_store.h"
#include "session/cookie_session.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

QNetworkCookie cookie(const char* name, const char* value, const char* domain,
                      const char* path = "/") {
    QNetworkCookie c(name, value);
    c.setDomain(QString::fromUtf8(domain));
    c.setPath(QString::fromUtf8(path));
    c.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(7));
    return c;
}

// The marketplace's login cookies on both domains, as the login window hands them over, with
// cookies that must not travel: another site's, an expired one, a secure one over plain HTTP and
// one whose path the requests do not reach.
QList<QNetworkCookie> loginCookies() {
    QNetworkCookie expired = cookie("old", "1", ".taobao.localhost");
    expired.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(-1));
    QNetworkCookie secure = cookie("sec", "1", ".taobao.localhost");
    secure.setSecure(true);
    QNetworkCookie httpOnly = cookie("cookie2", "c2", ".taobao.localhost");
    httpOnly.setHttpOnly(true);
    return {cookie("unb", "2202705471366", ".taobao.localhost"),
            cookie("_nk_", "%5Cu6D4B%5Cu8BD5%5Cu4E70%5Cu5BB6", ".taobao.localhost"),
            httpOnly,
            cookie("unb", "2202705471366", ".tmall.localhost"),
            cookie("_nk_", "%5Cu6D4B%5Cu8BD5%5Cu4E70%5Cu5BB6", ".tmall.localhost"),
            cookie("other", "1", ".alicdn.localhost"),
            expired,
            secure,
            cookie("deep", "1", ".taobao.localhost", "/member")};
}

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The test thread's requests go out on a network holding the session, as a job's do.
class CookieSessionTest : public ::testing::Test {
protected:
    void useSession(std::shared_ptr<CookieSession> session) {
        network_.session = std::move(session);
    }
    test::PrivateHome home{"cookie-session"};

private:
    net::Network network_;
    net::ScopedThreadNetwork onThisThread_{&network_};
};

TEST_F(CookieSessionTest, ALoginKeepsTheMarketplacesCookiesInAPrivateCopy) {
    test::Marketplace market;  // its hosts are the marketplace's
    auto session = std::make_shared<CookieSession>(SessionCopyFile(home.dataFolder()));
    EXPECT_FALSE(session->loggedIn());
    // Without the login cookies there is no login, and nothing is written.
    EXPECT_FALSE(session->takeLogin({cookie("cookie2", "c2", ".taobao.localhost")}));
    EXPECT_FALSE(fs::exists(SessionCopyFile(home.dataFolder())));

    ASSERT_TRUE(session->takeLogin(loginCookies()));
    EXPECT_TRUE(session->loggedIn());
    EXPECT_EQ(session->nick(), "测试买家");
    EXPECT_EQ(test::modeOf(SessionCopyFile(home.dataFolder())), 0600u);
    EXPECT_EQ(test::modeOf(fs::path(SessionCopyFile(home.dataFolder())).parent_path()), 0700u);
    const std::string copy = fileText(SessionCopyFile(home.dataFolder()));
    EXPECT_NE(copy.find("#HttpOnly_.taobao.localhost\tTRUE\t/\tFALSE\t"), std::string::npos)
        << copy;
    EXPECT_EQ(copy.find("alicdn"), std::string::npos) << "another site's cookie was kept";

    // A restart reads the copy back: the same login, the same cookies for the same address.
    CookieSession restarted(SessionCopyFile(home.dataFolder()));
    EXPECT_TRUE(restarted.loggedIn());
    EXPECT_EQ(restarted.nick(), "测试买家");
    EXPECT_EQ(restarted.cookiePairsFor("http://s.m.taobao.localhost/h5"),
              session->cookiePairsFor("http://s.m.taobao.localhost/h5"));

    session->forget();
    EXPECT_FALSE(session->loggedIn());
    EXPECT_FALSE(fs::exists(SessionCopyFile(home.dataFolder())));
}

TEST_F(CookieSessionTest, MarketplaceRequestsCarryTheMatchingCookiesOthersNone) {
    test::Marketplace market;
    auto session = std::make_shared<CookieSession>(SessionCopyFile(home.dataFolder()));
    ASSERT_TRUE(session->takeLogin(loginCookies()));
    useSession(session);

    const struct {
        const char* what;
        std::string url;
        std::string endpoint;
        const char* cookie;  // the Cookie line the server receives
    } cases[] = {
        {"mobile search", Endpoint("mobile_search") + "/h5?q=x", "mobile_search",
         "unb=2202705471366; _nk_=%5Cu6D4B%5Cu8BD5%5Cu4E70%5Cu5BB6; cookie2=c2"},
        {"Tmall item", Endpoint("tmall_item") + "/item.htm?id=1", "tmall_item",
         "unb=2202705471366; _nk_=%5Cu6D4B%5Cu8BD5%5Cu4E70%5Cu5BB6"},
        {"lookup service", Endpoint("lookup_service") + "/x", "lookup_service", ""},
        {"picture host", market->baseUrl("pictures") + "/a.jpg", "pictures", ""},
    };
    for (const auto& c : cases) {
        WebAccessDirect(c.url);
        const auto requests = market->requests(c.endpoint);
        ASSERT_FALSE(requests.empty()) << c.what;
        EXPECT_EQ(requests.back().header("Cookie"), c.cookie) << c.what;
    }

    // A Cookie line of the request's own keeps its cookies; the session's others follow.
    std::string own = "t=abc; unb=mine";
    WebAccessDirect(Endpoint("desktop_search") + "/search?q=x", {.cookies = &own});
    EXPECT_EQ(market->requests("desktop_search").back().header("Cookie"),
              "t=abc; unb=mine; _nk_=%5Cu6D4B%5Cu8BD5%5Cu4E70%5Cu5BB6; cookie2=c2");

    // Logged out: nothing is added.
    session->forget();
    WebAccessDirect(Endpoint("mobile_search") + "/h5?q=y");
    EXPECT_EQ(market->requests("mobile_search").back().header("Cookie"), "");
}

// A marketplace host that sends the request on to a foreign host, and renews a cookie.
TEST_F(CookieSessionTest, ARedirectToAForeignHostGetsNoSessionCookieAndRenewalsComeBack) {
    testing::RawServer raw([](const testing::RecordedRequest& request,
                              testing::RawConnection& connection) {
        const std::string host = request.header("Host");
        const std::string port = host.substr(host.find(':'));
        if (host.starts_with("s.m.taobao.localhost")) {
            connection.send("HTTP/1.1 302 Found\r\nLocation: http://evil.localhost" + port +
                            "/next\r\nContent-Length: 0\r\n\r\n");
        } else if (host.starts_with("s.taobao.localhost")) {
            connection.send(
                "HTTP/1.1 200 OK\r\n"
                "Set-Cookie: cookie2=renewed; Domain=taobao.localhost; Path=/; Max-Age=86400\r\n"
                "Set-Cookie: planted=1; Domain=evil.localhost; Path=/\r\n"
                "Content-Length: 2\r\n\r\nok");
        } else {
            connection.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        }
    });
    test::Marketplace market;
    const std::string port = std::to_string(raw.port());
    market.setEndpoint("mobile_search", "http://s.m.taobao.localhost:" + port);
    market.setEndpoint("desktop_search", "http://s.taobao.localhost:" + port);
    auto session = std::make_shared<CookieSession>(SessionCopyFile(home.dataFolder()));
    ASSERT_TRUE(session->takeLogin(loginCookies()));
    useSession(session);

    for (const auto& send : {+[](const std::string& url) { WebAccessDirect(url); },
                             +[](const std::string& url) { WebAccessObject(url); },
                             +[](const std::string& url) { DownloadBytes(url); }}) {
        const std::size_t before = raw.requests().size();
        send("http://s.m.taobao.localhost:" + port + "/h5?q=x");
        const auto requests = raw.requests();
        ASSERT_EQ(requests.size(), before + 2);
        EXPECT_NE(requests[before].header("Cookie").find("unb=2202705471366"), std::string::npos);
        EXPECT_TRUE(requests[before + 1].header("Host").starts_with("evil.localhost"));
        EXPECT_FALSE(requests[before + 1].hasHeader("Cookie")) << requests[before + 1].head;
    }

    WebAccessDirect("http://s.taobao.localhost:" + port + "/search?q=x");
    EXPECT_NE(session->cookiePairsFor("http://s.m.taobao.localhost/").find("cookie2=renewed"),
              std::string::npos);
    const std::string copy = fileText(SessionCopyFile(home.dataFolder()));
    EXPECT_NE(copy.find("cookie2\trenewed"), std::string::npos) << copy;
    EXPECT_EQ(copy.find("planted"), std::string::npos) << "a foreign domain's cookie was kept";
    EXPECT_EQ(test::modeOf(SessionCopyFile(home.dataFolder())), 0600u);
}

// The window and a timer's run each hold the session and may both renew it: a renewal in one
// undoes neither a logout nor a new login made in the other, and a logout leaves no copy behind.
TEST_F(CookieSessionTest, ASecondHolderOfTheCopyUndoesNeitherLogoutNorLogin) {
    test::Marketplace market;
    const std::string renewal = "cookie2=renewed; Domain=taobao.localhost; Path=/";
    const std::string url = "http://s.taobao.localhost/search";
    CookieSession window(SessionCopyFile(home.dataFolder()));
    ASSERT_TRUE(window.takeLogin(loginCookies()));
    CookieSession timer(SessionCopyFile(home.dataFolder()));
    ASSERT_TRUE(timer.loggedIn());

    // Another account logs in in the window; the timer's renewal joins that login.
    QList<QNetworkCookie> other = loginCookies();
    other[0].setValue("2200000000002");
    ASSERT_TRUE(window.takeLogin(other));
    timer.takeSetCookies(url, {renewal});
    const std::string pairs = CookieSession(SessionCopyFile(home.dataFolder())).cookiePairsFor(url);
    EXPECT_NE(pairs.find("unb=2200000000002"), std::string::npos) << pairs;
    EXPECT_NE(pairs.find("cookie2=renewed"), std::string::npos) << pairs;

    // Logged out in the window: the timer's next renewal writes no copy again.
    window.forget();
    timer.takeSetCookies(url, {"cookie2=again; Domain=taobao.localhost; Path=/"});
    EXPECT_FALSE(fs::exists(SessionCopyFile(home.dataFolder())));
    EXPECT_FALSE(timer.loggedIn());

    // A write a crash cut short leaves its temporary file; a logout takes it too.
    { std::ofstream(SessionCopyFile(home.dataFolder()) + ".a1B2c3") << "unb\t1\n"; }
    window.forget();
    for (const auto& entry :
         fs::directory_iterator(fs::path(SessionCopyFile(home.dataFolder())).parent_path())) {
        ADD_FAILURE() << "left behind: " << entry.path();
    }
}

TEST_F(CookieSessionTest, ACopyWithControlCharactersPutsNoneIntoACookieLine) {
    test::Marketplace market;
    fs::create_directories(fs::path(SessionCopyFile(home.dataFolder())).parent_path());
    {
        std::ofstream copy(SessionCopyFile(home.dataFolder()));
        copy << ".taobao.localhost\tTRUE\t/\tFALSE\t0\tunb\t22\n"
                ".taobao.localhost\tTRUE\t/\tFALSE\t0\t_nk_\tx\n"
                ".taobao.localhost\tTRUE\t/\tFALSE\t0\tbad\ta\x01"
                "b\r\n"
                ".taobao.localhost\tTRUE\t/\tFALSE\t0\tsplit\ta;b\n";
    }
    CookieSession session(SessionCopyFile(home.dataFolder()));
    EXPECT_EQ(session.cookiePairsFor("http://s.taobao.localhost/"), "unb=22; _nk_=x");
}

TEST_F(CookieSessionTest, TheCopyReadsBackWhatItWrote) {
    QList<QNetworkCookie> cookies = loginCookies();
    QNetworkCookie hostOnly = cookie("h", "1", "login.taobao.localhost");
    QNetworkCookie broken = cookie("bad", "a\tb", ".taobao.localhost");
    QNetworkCookie sessionOnly("s", "1");
    sessionOnly.setDomain(".taobao.localhost");
    sessionOnly.setPath("/");
    cookies << hostOnly << broken << sessionOnly;
    const QList<QNetworkCookie> back = CookiesFromFileText(CookieFileText(cookies));
    ASSERT_EQ(back.size(), cookies.size() - 1) << "the cookie with a tab is left out";
    for (int i = 0; i < back.size(); ++i) {
        const QNetworkCookie& want = cookies[i < 10 ? i : i + 1];
        EXPECT_EQ(back[i].name(), want.name());
        EXPECT_EQ(back[i].value(), want.value());
        EXPECT_EQ(back[i].domain(), want.domain());
        EXPECT_EQ(back[i].path(), want.path());
        EXPECT_EQ(back[i].isSecure(), want.isSecure());
        EXPECT_EQ(back[i].isHttpOnly(), want.isHttpOnly());
        EXPECT_EQ(back[i].isSessionCookie(), want.isSessionCookie());
        if (!want.isSessionCookie()) {
            EXPECT_EQ(back[i].expirationDate().toSecsSinceEpoch(),
                      want.expirationDate().toSecsSinceEpoch());
        }
    }
}

}  // namespace
}  // namespace quillet
