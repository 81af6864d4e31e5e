#pragma once
// Our notification service (notification-server) on the test's session bus, started for one test
// and stopped with it; each Notify call it took is read back as the JSON object it recorded.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <vector>

namespace quillet::test {

inline const QString kNotificationService = QStringLiteral("org.freedesktop.Notifications");

// Whether the bus has an owner for the service name, asked on a connection of the test's own.
inline bool serviceOwned() {
    const QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("test-watch"));
    return bus.isConnected() && bus.interface()->isServiceRegistered(kNotificationService).value();
}

// Our notification service, started for one test and stopped with it.
class NotificationService {
public:
    explicit NotificationService(bool silent = false) : record_(folder_.filePath("calls.jsonl")) {
        QStringList args{record_};
        if (silent) {
            args << QStringLiteral("--silent");
        }
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QString::fromLocal8Bit(qgetenv("QUILLET_NOTIFICATION_SERVER")), args);
        started_ = process_.waitForStarted(10000) && process_.waitForReadyRead(10000) &&
                   process_.readAll().startsWith("ready");
    }
    ~NotificationService() {
        process_.terminate();
        process_.waitForFinished(5000);
        // The bus drops the name once it has seen the process go.
        QElapsedTimer waited;
        waited.start();
        while (serviceOwned() && waited.elapsed() < 5000) {
            QThread::msleep(20);
        }
    }
    bool started() const { return started_; }

    std::vector<QJsonObject> calls() const {
        std::vector<QJsonObject> calls;
        QFile file(record_);
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n')) {
                if (!line.isEmpty()) {
                    calls.push_back(QJsonDocument::fromJson(line).object());
                }
            }
        }
        return calls;
    }

private:
    QTemporaryDir folder_;
    QString record_;
    QProcess process_;
    bool started_ = false;
};

}  // namespace quillet::test
