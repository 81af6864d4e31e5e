/*
 * Tests VersionIsCurrent on raw response bodies, and CheckVersionAtStart against a fake
 * marketplace and an in-memory UI. A matching version leaves the UI untouched. Any other body, an
 * error page or no server at all leads to exactly one message, the home page being opened and the
 * program ending. An empty update endpoint skips the request entirely. Each test builds its own
 * Marketplace and keeps it alive for the whole check.
 */
#include "app/version_check.h"

#include <gtest/gtest.h>

#include "fake_ui.h"
#include "marketplace.h"
#include "net/endpoints.h"

namespace quillet {
namespace {

// Only the bytes before the first zero byte are compared, so a trailing newline, a byte-order mark
// or a leading space each make the version not current.
TEST(PublishedVersion, ComparesTheTextUpToTheFirstZeroByteExactly) {
    struct Case {
        std::string body;
        bool current;
    } cases[] = {
        {"1.0", true},
        {std::string("1.0\0tail", 8), true},
        {"1.0\n", false},
        {"1.0\r\n", false},
        {"\xEF\xBB\xBF"
         "1.0",
         false},
        {" 1.0", false},
        {"1.1", false},
        {"", false},
        {"<html><body>502 Bad Gateway</body></html>", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VersionIsCurrent(c.body), c.current) << c.body;
    }
}

TEST(VersionCheck, TheSameVersionLetsTheProgramGoOn) {
    test::Marketplace market;
    FakeUi ui;
    CheckVersionAtStart(ui);
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_TRUE(ui.openedAddresses().empty());
    EXPECT_FALSE(ui.ended());
    auto requests = market->requests(fake::kUpdate);
    // Exactly one GET for "/yz/bb.txt" must reach the marketplace.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/yz/bb.txt");
    EXPECT_EQ(requests[0].method, "GET");
}

TEST(VersionCheck, AnyOtherAnswerSendsTheUserToTheSiteAndEnds) {
    enum class Serve { Text, ErrorPage, NoServer };
    struct Case {
        Serve serve;
        std::string text;
    } cases[] = {
        {Serve::Text, "1.0\n"},
        {Serve::Text, "1.1"},
        {Serve::ErrorPage, ""},
        {Serve::NoServer, ""},
    };
    for (const auto& c : cases) {
        // A fresh marketplace for each case keeps one case's fault or version text from carrying
        // over to the next.
        test::Marketplace market;
        if (c.serve == Serve::Text) {
            market->setVersionText(c.text);
        } else if (c.serve == Serve::ErrorPage) {
            fake::Fault fault;
            fault.kind = fake::Fault::Kind::HtmlErrorPage;
            market->setFault(fake::kUpdate, fault);
        }
        if (c.serve == Serve::NoServer) {
            // Stopping the server before the check makes the request fail to connect, and that
            // failure is handled like a wrong version.
            market.stop();  // nothing listens on that port any more
        }
        FakeUi ui;
        CheckVersionAtStart(ui);
        auto messages = ui.messages();
        ASSERT_EQ(messages.size(), 1u) << c.text;
        EXPECT_EQ(messages[0].text, "请移步官网下载最新的系统");
        EXPECT_EQ(messages[0].caption, "Velmara电商学院友情提示");
        EXPECT_EQ(messages[0].buttons, 0);
        // The address opened is whatever Endpoint("home_page") gives.
        EXPECT_EQ(ui.openedAddresses(), std::vector<std::string>{Endpoint("home_page")});
        EXPECT_TRUE(ui.ended());
    }
}

TEST(VersionCheck, WithoutAnUpdateHostTheCheckIsSkipped) {
    test::Marketplace market;
    // Setting the update endpoint to "" is checked through Endpoint("update") before the check
    // runs, so the test cannot pass merely because the endpoint was never cleared.
    market.setEndpoint(fake::kUpdate, "");
    ASSERT_EQ(Endpoint("update"), "");
    FakeUi ui;
    CheckVersionAtStart(ui);
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_TRUE(ui.openedAddresses().empty());
    EXPECT_FALSE(ui.ended());
    EXPECT_TRUE(market->requests(fake::kUpdate).empty());
}

}  // namespace
}  // namespace quillet
