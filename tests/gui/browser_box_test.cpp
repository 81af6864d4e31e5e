// The hidden browser box: no web engine until the first load, then a real page from a loopback
// server whose script sets a cookie, read back through document.cookie. The engine starts in
// pieces through the event loop, so loads asked meanwhile wait for it; a module that cannot be
// loaded makes loads report false.
#include <gtest/gtest.h>

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "ui/qt/browser_box.h"

namespace quillet {
namespace {

bool webEngineMapped() {
    QFile maps("/proc/self/maps");
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngine");
}

// Answers every request with one page: a cookie from the header, one set by the script at
// once, and one set by a timer (which must fire although the view is never shown).
class PageServer {
public:
    PageServer() {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray request = socket->readAll();
                    if (!request.contains("\r\n\r\n")) {
                        return;
                    }
                    paths_.push_back(request.split(' ').value(1));
                    const QByteArray body =
                        "<html><body><script>document.cookie = 'script=2; path=/';"
                        "setTimeout(function () { document.cookie = 'timer=3; path=/'; }, 300);"
                        "</script></body></html>";
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                        "Set-Cookie: header=1; Path=/\r\n"
                        "Set-Cookie: secret=4; Path=/; HttpOnly\r\nContent-Length: " +
                        QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QUrl url(const QString& path = QStringLiteral("/credit2")) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
    }
    // The paths asked for so far (the engine may also ask for /favicon.ico).
    const std::vector<QByteArray>& paths() const { return paths_; }

private:
    QTcpServer server_;
    std::vector<QByteArray> paths_;
};

QString readCookie(BrowserBox& box) {
    bool answered = false;
    QString cookie;
    box.readCookie([&](QString text) {
        answered = true;
        cookie = text;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 5000));
    return cookie;
}

TEST(BrowserBox, LoadsTheEngineOnFirstUseAndReadsTheDocumentCookie) {
    auto box = std::make_unique<BrowserBox>();
    box->hide();

    // Before any load: no engine, and the cookie text is empty at once.
    bool answered = false;
    QString cookie = "unset";
    box->readCookie([&](QString text) {
        answered = true;
        cookie = text;
    });
    EXPECT_TRUE(answered);
    EXPECT_EQ(cookie, "");
    EXPECT_FALSE(box->engineCreated());
    EXPECT_FALSE(webEngineMapped());

    PageServer server;
    bool finished = false;
    bool loaded = false;
    box->load(server.url(), [&](bool ok) {
        finished = true;
        loaded = ok;
    });
    // The module is mapped on a worker thread and the engine made in later turns of the loop.
    EXPECT_FALSE(box->engineCreated());
    EXPECT_FALSE(finished);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 30000));
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(box->engineCreated());
    EXPECT_TRUE(webEngineMapped());

    // The timer cookie shows that scripts of the hidden page are not held back.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            answered = false;
            box->readCookie([&](QString text) {
                answered = true;
                cookie = text;
            });
            return QTest::qWaitFor([&] { return answered; }, 5000) && cookie.contains("timer=3");
        },
        5000))
        << qPrintable(cookie);
    EXPECT_TRUE(cookie.contains("header=1"));
    EXPECT_TRUE(cookie.contains("script=2"));
    EXPECT_FALSE(cookie.contains("secret=4"));  // HttpOnly cookies stay out of document.cookie
    box.reset();
}

TEST(BrowserBox, ALoadAskedWhileTheEngineIsPreparedInTheBackgroundLoadsAndReports) {
    BrowserBox box;
    box.warmUp();
    EXPECT_FALSE(box.engineCreated());
    EXPECT_EQ(readCookie(box), "");  // nothing loaded yet: answered at once, not held back

    PageServer server;
    std::optional<bool> loaded;
    box.load(server.url(), [&](bool ok) { loaded = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.has_value(); }, 30000));
    EXPECT_TRUE(*loaded);
    EXPECT_TRUE(box.engineSettled());
    EXPECT_TRUE(readCookie(box).contains("script=2"));
}

TEST(BrowserBox, OfTwoLoadsAskedBeforeTheEngineIsReadyTheLaterOneLoadsAndReports) {
    BrowserBox box;
    PageServer server;
    int firstReports = 0;
    std::optional<bool> second;
    box.load(server.url("/first"), [&](bool) { ++firstReports; });
    box.load(server.url("/second"), [&](bool ok) { second = ok; });
    // A cookie asked meanwhile is answered once the load that waits has started.
    bool answered = false;
    box.readCookie([&](QString) { answered = true; });
    EXPECT_FALSE(answered);

    ASSERT_TRUE(QTest::qWaitFor([&] { return second.has_value(); }, 30000));
    EXPECT_TRUE(*second);
    EXPECT_TRUE(answered);
    EXPECT_EQ(firstReports, 0);
    EXPECT_EQ(std::count(server.paths().begin(), server.paths().end(), "/first"), 0);
    EXPECT_EQ(std::count(server.paths().begin(), server.paths().end(), "/second"), 1);
}

// The path of a real shared library that lacks the module's entry points: one this test links.
QString libraryWithoutEntryPoints() {
    QFile maps("/proc/self/maps");
    if (!maps.open(QIODevice::ReadOnly)) {
        return {};
    }
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype at = line.indexOf('/');
        if (at >= 0 && line.contains("libQt6Test.so")) {
            return QString::fromUtf8(line.mid(at));
        }
    }
    return {};
}

TEST(BrowserBox, AModuleThatCannotBeLoadedMakesEveryLoadReportFalse) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString notALibrary = folder.filePath("libquillet_browser_engine.so");
    {
        QFile file(notALibrary);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a shared library\n");
    }
    const QString withoutEntryPoints = libraryWithoutEntryPoints();
    ASSERT_FALSE(withoutEntryPoints.isEmpty());

    for (const QString& path : {folder.filePath("missing/libquillet_browser_engine.so"),
                                notALibrary, withoutEntryPoints}) {
        SCOPED_TRACE(qPrintable(path));
        qputenv("QUILLET_BROWSER_ENGINE", path.toUtf8());
        BrowserBox box;
        std::optional<bool> loaded;
        box.load(QUrl("http://127.0.0.1:9/never"), [&](bool ok) { loaded = ok; });
        EXPECT_FALSE(loaded.has_value());  // the module is tried on a worker thread
        ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.has_value(); }, 30000));
        EXPECT_FALSE(*loaded);
        EXPECT_TRUE(box.engineSettled());
        EXPECT_FALSE(box.engineCreated());

        // Once known, a failure is told at once, and there is never a cookie.
        loaded.reset();
        box.load(QUrl("http://127.0.0.1:9/never"), [&](bool ok) { loaded = ok; });
        EXPECT_EQ(loaded, std::optional<bool>(false));
        bool answered = false;
        box.readCookie([&](QString text) {
            answered = true;
            EXPECT_EQ(text, "");
        });
        EXPECT_TRUE(answered);
    }
    qunsetenv("QUILLET_BROWSER_ENGINE");
}

}  // namespace
}  // namespace quillet
