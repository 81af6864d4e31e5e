#include "store/location.h"

#include <QString>
#include <QUrl>
#include <cstdlib>
#include <string_view>

#include "settings/settings.h"

namespace quillet {

namespace {

constexpr std::string_view kSqlitePrefix = "sqlite:";

bool startsWith(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The lower-cased scheme of a text of the form scheme://…, else nothing.
std::string addressScheme(const std::string& text) {
    const std::size_t end = text.find("://");
    if (end == std::string::npos || end == 0 || !isAsciiLetter(text[0])) {
        return {};
    }
    std::string scheme;
    for (const char c : std::string_view(text).substr(0, end)) {
        if (!isAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') {
            return {};
        }
        scheme += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return scheme;
}

ParsedLocation parsePostgresql(const std::string& text) {
    ParsedLocation parsed;
    HistoryLocation& location = parsed.location;
    location.engine = HistoryEngine::Postgresql;
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    // QUrl's own error text quotes the whole address, password included.
    if (!url.isValid()) {
        parsed.error = "not a valid PostgreSQL address";
        return parsed;
    }
    location.user = url.userName(QUrl::FullyDecoded).toStdString();
    location.password = url.password(QUrl::FullyDecoded).toStdString();
    location.host = url.host(QUrl::FullyDecoded).toStdString();
    location.port = url.port(5432);
    QString database = url.path(QUrl::FullyDecoded);
    if (database.startsWith(u'/')) {
        database.remove(0, 1);
    }
    location.database = database.toStdString();
    if (location.database.empty() || database.contains(u'/')) {
        parsed.error = "the PostgreSQL address " + location.shown() + " names no database";
    }
    return parsed;
}

}  // namespace

std::string HistoryLocation::shown() const {
    if (engine == HistoryEngine::Sqlite) {
        return path;
    }
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    url.setUserName(QString::fromStdString(user));
    url.setHost(QString::fromStdString(host));
    if (port != 5432) {
        url.setPort(port);
    }
    url.setPath(QStringLiteral("/") + QString::fromStdString(database));
    return url.toString().toStdString();
}

ParsedLocation ParseHistoryLocation(const std::string& text) {
    const std::string scheme = addressScheme(text);
    if (scheme == "postgresql" || scheme == "postgres") {
        return parsePostgresql(text);
    }
    ParsedLocation parsed;
    // A mistyped scheme is no file name: taken as one, the whole text (password and all) would
    // be quoted in the error.
    if (!scheme.empty() && scheme != "sqlite") {
        parsed.error = "unknown scheme '" + text.substr(0, scheme.size()) +
                       "' (postgresql://…, sqlite:PATH or a file path)";
        return parsed;
    }
    std::string path = startsWith(text, kSqlitePrefix) ? text.substr(kSqlitePrefix.size()) : text;
    // sqlite:///var/x.db is the file /var/x.db, as in the usual database address form.
    if (startsWith(path, "///")) {
        path.erase(0, 2);
    }
    parsed.location.path = path;
    if (path.empty()) {
        parsed.error = "no SQLite file is named";
    }
    return parsed;
}

ConfiguredLocation ConfiguredHistoryLocation(const Settings& settings,
                                             const std::string& dataFolder) {
    if (const char* fromEnvironment = std::getenv("QUILLET_HISTORY");
        fromEnvironment && *fromEnvironment) {
        return {fromEnvironment, false};
    }
    if (std::string fromSettings = settings.history(); !fromSettings.empty()) {
        return {std::move(fromSettings), false};
    }
    return {dataFolder + "/history.sqlite3", true};
}

}  // namespace quillet
