#include "notify/desktop_channel.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <mutex>

namespace quillet {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// What the service's answer means for the delivery.
DeliveryResult resultOf(const QDBusMessage& reply) {
    if (reply.type() == QDBusMessage::ReplyMessage) {
        const QList<QVariant> args = reply.arguments();
        if (args.size() == 1 && args.front().metaType() == QMetaType::fromType<uint>()) {
            return {true, {}};
        }
        return {false, kNotificationServiceOddReply};
    }
    const QDBusError error(reply);
    switch (error.type()) {
        case QDBusError::ServiceUnknown:
            return {false, kNoNotificationService};
        case QDBusError::NoReply:
        case QDBusError::Timeout:
        case QDBusError::TimedOut:
            return {false, kNotificationServiceSilent};
        case QDBusError::Disconnected:
            return {false, kNoSessionBus};
        default:
            break;
    }
    // A name nobody owns, or a service the bus could not start, is no service either.
    if (error.name() == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner") ||
        error.name().startsWith(QStringLiteral("org.freedesktop.DBus.Error.Spawn."))) {
        return {false, kNoNotificationService};
    }
    std::string reason = kNotificationServiceFailed;
    reason +=
        error.message().isEmpty() ? error.name().toStdString() : error.message().toStdString();
    return {false, reason};
}

}  // namespace

std::string DesktopSummary(std::size_t count) {
    std::string summary = "排名提醒（";
    summary += std::to_string(count);
    summary += "条）";
    return summary;
}

std::string DesktopBody(const std::vector<AlertRecord>& alerts) {
    std::string body;
    for (const AlertRecord& record : alerts) {
        if (!body.empty()) {
            body += '\n';
        }
        for (char c : record.alert.text) {
            switch (c) {
                case '&':
                    body += "&amp;";
                    break;
                case '<':
                    body += "&lt;";
                    break;
                case '>':
                    body += "&gt;";
                    break;
                case '\r':
                case '\n':
                    body += ' ';
                    break;
                default:
                    body += c;
            }
        }
    }
    return body;
}

DesktopChannel::DesktopChannel(std::string appId, int timeoutMs)
    : appId_(std::move(appId)), timeoutMs_(timeoutMs) {}

DeliveryResult DesktopChannel::send(const std::vector<AlertRecord>& alerts) {
    if (alerts.empty()) {
        return {true, {}};
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(1)));  // normal
    call << QStringLiteral("Quillet") << uint(0) << q(appId_) << q(DesktopSummary(alerts.size()))
         << q(DesktopBody(alerts)) << QStringList() << hints << qint32(-1);

    // A connection of its own for each digest rather than the process's shared session
    // connection: that one is made once and keeps its failure, so a window left open for days
    // would never reach a bus that was missing when it first tried. Qt keeps every connection
    // on its own D-Bus thread, and a blocking call waits there without an event loop here.
    // Digests go one at a time under one fixed name, which is static text: the D-Bus thread
    // never frees a name string this thread also holds.
    static std::mutex oneAtATime;
    const std::lock_guard lock(oneAtATime);
    const QString name = QStringLiteral("quillet-desktop-alerts");
    DeliveryResult result;
    {
        const QDBusConnection bus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        result = bus.isConnected() ? resultOf(bus.call(call, QDBus::Block, timeoutMs_))
                                   : DeliveryResult{false, kNoSessionBus};
    }
    QDBusConnection::disconnectFromBus(name);
    return result;
}

}  // namespace quillet
