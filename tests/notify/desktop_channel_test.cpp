// The desktop channel against a real session bus (CTest runs this under dbus-run-session) and a
// notification service of our own that records every call. Without a bus at all the channel
// runs in a child process of this test, whose environment names no usable bus.
#include "notify/desktop_channel.h"

#include "notification_service.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace quillet {
namespace {

// Builds a record with only the pair and the text set; every alert in these tests shares the same
// pair, so only the text varies.
AlertRecord alertWith(const std::string& text) {
    AlertRecord record;
    record.alert.pair = {"连衣裙", "520000000101", RankKind::Organic};
    record.alert.text = text;
    return record;
}

// Gives an empty string where the variable is unset, so callers can test emptiness alone.
std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

class DesktopChannelOnABus : public ::testing::Test {
protected:
    void SetUp() override {
        // Run outside dbus-run-session this would talk to the user's own desktop.
        ASSERT_FALSE(env("DBUS_SESSION_BUS_ADDRESS").empty()) << "run under dbus-run-session";
        // NotificationService starts the notification-server program from the path in this
        // variable.
        ASSERT_FALSE(env("QUILLET_NOTIFICATION_SERVER").empty());
        // A service left from an earlier test would take the calls meant for the one each test
        // starts, so the name must be free on the bus.
        ASSERT_FALSE(test::serviceOwned()) << "another notification service is on this bus";
    }
};

// A three-alert digest and then a one-alert digest must reach the service as exactly two Notify
// calls, in the order sent.
TEST_F(DesktopChannelOnABus, EachDigestIsOneNotificationWithAnAlertALine) {
    test::NotificationService server;
    ASSERT_TRUE(server.started());
    DesktopChannel channel(QUILLET_APP_ID);
    EXPECT_EQ(channel.id(), AlertChannelId::Desktop);

    const std::vector<AlertRecord> digest{
        alertWith("连衣裙 · 520000000101 排名下降：第12名 → 第19名（↓7）"),
        alertWith(
            "连衣裙 · 520000000101 被超过：<b>夏装</b> & 新款\n连衣裙（小店&lt;1&gt;）等2个商品"),
        alertWith("连衣裙 · 520000000102 搜索不到了（上次第23名）"),
    };
    // From a thread of its own, as the window's jobs send, and then from this one, which has no
    // event loop running either.
    DeliveryResult fromThread;
    // fromThread is written by the worker thread, so it is only read after the join.
    std::thread job([&] { fromThread = channel.send(digest); });
    job.join();
    const DeliveryResult fromMain = channel.send({digest[2]});
    EXPECT_TRUE(fromThread.sent) << fromThread.reason;
    EXPECT_EQ(fromThread.reason, "");
    EXPECT_TRUE(fromMain.sent) << fromMain.reason;

    const std::vector<QJsonObject> calls = server.calls();
    ASSERT_EQ(calls.size(), 2u);
    const QJsonObject& first = calls[0];
    // The signature recorded by the server pins the wire types: string, uint, three strings, a
    // string array, a dictionary of variants, and an int.
    EXPECT_EQ(first["signature"].toString(), "susssasa{sv}i");
    EXPECT_EQ(first["app_name"].toString(), "Quillet");
    EXPECT_EQ(first["replaces_id"].toInteger(), 0);
    EXPECT_EQ(first["app_icon"].toString(), "io.github.quillet.Quillet");
    EXPECT_EQ(first["summary"].toString().toStdString(), "排名提醒（3条）");
    // Alerts are joined by newlines, and <, > and & are escaped, so an existing &lt; becomes
    // &amp;lt;; the newline inside the second alert turns into a space.
    EXPECT_EQ(first["body"].toString().toStdString(),
              "连衣裙 · 520000000101 排名下降：第12名 → 第19名（↓7）\n"
              "连衣裙 · 520000000101 被超过：&lt;b&gt;夏装&lt;/b&gt; &amp; 新款 "
              "连衣裙（小店&amp;lt;1&amp;gt;）等2个商品\n"
              "连衣裙 · 520000000102 搜索不到了（上次第23名）");
    EXPECT_EQ(first["actions"].toArray(), QJsonArray());
    // The urgency hint must travel as a byte of value 1; the server records each hint as
    // type:value.
    EXPECT_EQ(QJsonDocument(first["hints"].toObject()).toJson(QJsonDocument::Compact).toStdString(),
              R"({"urgency":"uchar:1"})");
    // Under the notification specification, -1 leaves the expiry to the service, and replaces_id 0
    // asks for a new notification.
    EXPECT_EQ(first["expire_timeout"].toInt(), -1);
    EXPECT_EQ(calls[1]["summary"].toString().toStdString(), "排名提醒（1条）");
    // A one-alert body is that alert's text unchanged, because it holds nothing to escape.
    EXPECT_EQ(calls[1]["body"].toString().toStdString(), digest[2].alert.text);
}

// No service is started here, and the fixture has already checked that the name is unowned, so the
// send must report kNoNotificationService.
TEST_F(DesktopChannelOnABus, WithoutANotificationServiceTheDigestFailsAndSaysSo) {
    const DeliveryResult result = DesktopChannel(QUILLET_APP_ID).send({alertWith("连衣裙 · 1 …")});
    EXPECT_FALSE(result.sent);
    EXPECT_EQ(result.reason, kNoNotificationService);
}

// The silent server records the call but never replies, so the channel's own wait must end the
// send.
TEST_F(DesktopChannelOnABus, AServiceThatNeverAnswersFailsAfterTheTimeout) {
    test::NotificationService server(true);
    ASSERT_TRUE(server.started());
    QElapsedTimer waited;
    waited.start();
    // The second constructor argument sets the channel's wait for a reply, here 300 ms.
    const DeliveryResult result =
        DesktopChannel(QUILLET_APP_ID, 300).send({alertWith("连衣裙 · 1 …")});
    EXPECT_FALSE(result.sent);
    EXPECT_EQ(result.reason, kNotificationServiceSilent);
    EXPECT_EQ(server.calls().size(), 1u);  // it was asked, and kept quiet
    // The five-second bound leaves room for bus round trips, yet still catches a send that waits
    // far past its 300 ms.
    EXPECT_LT(waited.elapsed(), 5000);
}

TEST(DesktopChannel, AnEmptyDigestShowsNothing) {
    // No bus is asked: a child with no bus would fail, this one counts as delivered.
    const DeliveryResult result = DesktopChannel(QUILLET_APP_ID).send({});
    EXPECT_TRUE(result.sent);
}

// These checks need no bus, so this test runs outside the fixture.
TEST(DesktopChannel, TheBodyEscapesMarkupAndKeepsAnAlertToALine) {
    struct Case {
        std::vector<std::string> texts;
        std::string body;
    };
    // Worked: "一\r\n二" gives two spaces because \r and \n each become one, a trailing newline
    // becomes a trailing space, quotes pass through unescaped, and an empty digest gives an empty
    // body.
    const Case cases[] = {
        {{}, ""},
        {{"a", "b"}, "a\nb"},
        {{"<i>x</i>"}, "&lt;i&gt;x&lt;/i&gt;"},
        {{"&amp; & &#60;"}, "&amp;amp; &amp; &amp;#60;"},
        {{"一\r\n二", "三\n"}, "一  二\n三 "},
        {{"\"引号\" '单'"}, "\"引号\" '单'"},
    };
    for (const Case& c : cases) {
        std::vector<AlertRecord> alerts;
        for (const std::string& text : c.texts) {
            alerts.push_back(alertWith(text));
        }
        EXPECT_EQ(DesktopBody(alerts), c.body);
    }
    // The count appears in full-width parentheses.
    EXPECT_EQ(DesktopSummary(12), "排名提醒（12条）");
}

// A unix socket file that nobody listens on: connecting to it is refused.
std::string refusingSocket(const QString& folder) {
    // The socket file lives in the test's temporary folder, so each run has its own path.
    const std::string path = QDir(folder).filePath("refusing").toStdString();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    // bind creates the socket file; closing without listening leaves the file in place with
    // nothing accepting on it.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound ? path : "";
}

// Each case runs this same program again as a child with --send-one, so the send happens in a
// process whose environment was built for that case alone.
TEST(DesktopChannelWithoutABus, TheDigestFailsAtOnceAndSaysSo) {
    QTemporaryDir folder;
    const std::string refusing = refusingSocket(folder.path());
    ASSERT_FALSE(refusing.empty());
    struct Case {
        const char* what;
        std::string address;  // empty: none set
    };
    const Case cases[] = {
        {"a socket that is gone", "unix:path=" + folder.filePath("gone").toStdString()},
        {"a socket nobody listens on", "unix:path=" + refusing},
        {"an address that is no address", "nonsense"},
        {"no address at all", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.remove(QStringLiteral("DISPLAY"));  // no bus started for an X display either
        // The runtime folder is pointed at the empty temporary folder, so the child finds no bus
        // socket there either.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.path());
        if (!c.address.empty()) {
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                               QString::fromStdString(c.address));
        }
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--send-one")});
        // A hung send would block here; twenty seconds bounds the wait, although the test expects
        // the failure to come at once.
        ASSERT_TRUE(child.waitForFinished(20000)) << "the send did not return";
        EXPECT_EQ(child.exitCode(), 1);
        // Every case, the malformed address included, must print the kNoSessionBus reason and exit
        // with 1.
        EXPECT_EQ(child.readAllStandardOutput().toStdString(), std::string(kNoSessionBus) + "\n");
    }
}

// The child's part: one digest to whatever bus its environment names.
int sendOne() {
    // The printed line is all the parent reads: "sent" or the failure reason.
    const DeliveryResult result = DesktopChannel(QUILLET_APP_ID).send({alertWith("连衣裙 · 1 …")});
    std::printf("%s\n", result.sent ? "sent" : result.reason.c_str());
    return result.sent ? 0 : 1;
}

}  // namespace
}  // namespace quillet

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // --send-one skips gtest entirely, so the child prints only its one line and returns its
    // status.
    if (argc == 2 && std::strcmp(argv[1], "--send-one") == 0) {
        return quillet::sendOne();
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
