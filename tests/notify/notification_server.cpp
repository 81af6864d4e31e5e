// A notification service of our own on the session bus, for the desktop channel's tests:
//   notification-server <record file> [--silent]
// It owns org.freedesktop.Notifications and writes each Notify call as one JSON line to the
// record file: the call's signature and every argument, each hint with its D-Bus type. It
// prints "ready" once the name is its own. With --silent it never answers a Notify call.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <cstdio>

class NotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    NotificationServer(const QString& recordPath, bool silent)
        : record_(recordPath), silent_(silent) {}

    bool open() { return record_.open(QIODevice::WriteOnly | QIODevice::Append); }

public slots:
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }

    QString GetServerInformation(QString& vendor, QString& version, QString& protocolVersion) {
        vendor = QStringLiteral("quillet-tests");
        version = QStringLiteral("1");
        protocolVersion = QStringLiteral("1.2");
        return QStringLiteral("notification-server");
    }

    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout) {
        QJsonObject hintTypes;
        for (auto it = hints.begin(); it != hints.end(); ++it) {
            const QVariant& value = it.value();
            // A byte would read back as a character.
            const bool byte = value.metaType() == QMetaType::fromType<uchar>();
            hintTypes.insert(it.key(),
                             QString::fromLatin1(value.metaType().name()) + ':' +
                                 (byte ? QString::number(value.toInt()) : value.toString()));
        }
        QJsonObject call{{"signature", message().signature()},
                         {"app_name", appName},
                         {"replaces_id", static_cast<qint64>(replacesId)},
                         {"app_icon", appIcon},
                         {"summary", summary},
                         {"body", body},
                         {"actions", QJsonArray::fromStringList(actions)},
                         {"hints", hintTypes},
                         {"expire_timeout", expireTimeout}};
        record_.write(QJsonDocument(call).toJson(QJsonDocument::Compact) + '\n');
        record_.flush();
        if (silent_) {
            setDelayedReply(true);  // and never answer
            return 0;
        }
        return ++lastId_;
    }

private:
    QFile record_;
    bool silent_;
    uint lastId_ = 0;
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: notification-server <record file> [--silent]\n");
        return 2;
    }
    NotificationServer server(args.at(1), args.contains(QStringLiteral("--silent")));
    if (!server.open()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(args.at(1)));
        return 1;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "cannot own the name: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "notification_server.moc"
