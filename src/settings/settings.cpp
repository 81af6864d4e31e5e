/*
 * Each accessor opens a QSettings of its own and reads one key, so callers on different threads
 * share only the file. The writers that store secrets (setNetwork, setAlertEntries) follow a fixed
 * order: openPrivate creates the file with mode 0600 before QSettings writes anything, the values
 * are set, then syncPrivate writes them out, sets 0600 again on the renamed file and reports the
 * status.
 */
#include "settings/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QSettings>
#include <filesystem>

namespace quillet {

namespace {

const QString kProxyKey = QStringLiteral("network/proxy");
const QString kIntervalKey = QStringLiteral("network/request_interval_ms");
const QString kHistoryKey = QStringLiteral("history");
const QString kExportFolderKey = QStringLiteral("export/folder");
const QString kAlertsGroup = QStringLiteral("alerts");

// A key that is missing gives an invalid QVariant, which converts to "".
std::string text(const QSettings& settings, const QString& key) {
    return settings.value(key).toString().toStdString();
}

}  // namespace

Settings::Settings() = default;

Settings::Settings(std::string file) : file_(std::move(file)) {}

std::unique_ptr<QSettings> Settings::open() const {
    if (file_.empty()) {
        // With no path given, Qt chooses the user-scope INI location for organisation "quillet".
        return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                           QStringLiteral("quillet"));
    }
    return std::make_unique<QSettings>(QString::fromStdString(file_), QSettings::IniFormat);
}

std::string Settings::fileName() const {
    return open()->fileName().toStdString();
}

bool Settings::readable() const {
    const std::unique_ptr<QSettings> settings = open();
    const QFileInfo file(settings->fileName());
    // A file that does not exist yet counts as readable, since reads of it just return defaults.
    return settings->status() == QSettings::NoError && (!file.exists() || file.isReadable());
}

std::string Settings::proxy() const {
    return text(*open(), kProxyKey);
}

std::optional<std::string> Settings::requestInterval() const {
    const QVariant interval = open()->value(kIntervalKey);
    if (!interval.isValid()) {
        return std::nullopt;
    }
    // The value is returned as stored text, not parsed, so a value such as "abc" reaches the
    // caller unchanged for it to check.
    return interval.toString().toStdString();
}

std::unique_ptr<QSettings> Settings::openPrivate() const {
    std::unique_ptr<QSettings> settings = open();
    const std::string path = settings->fileName().toStdString();
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    // O_CREAT's mode applies only to a new file and is reduced by the umask, so fchmod also sets
    // 0600 on an existing file.
    if (const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600); fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    return settings;
}

bool Settings::syncPrivate(QSettings& settings) {
    settings.sync();
    // QSettings writes a new file and renames it over the old one.
    ::chmod(settings.fileName().toStdString().c_str(), 0600);
    return settings.status() == QSettings::NoError;
}

bool Settings::setNetwork(const std::string& proxy, int requestIntervalMs) {
    const std::unique_ptr<QSettings> settings = openPrivate();
    settings->setValue(kProxyKey, QString::fromStdString(proxy));
    settings->setValue(kIntervalKey, requestIntervalMs);
    return syncPrivate(*settings);
}

std::map<std::string, std::string> Settings::alertEntries() const {
    const std::unique_ptr<QSettings> settings = open();
    settings->beginGroup(kAlertsGroup);
    std::map<std::string, std::string> entries;
    for (const QString& key : settings->childKeys()) {
        entries[key.toStdString()] = text(*settings, key);
    }
    settings->endGroup();
    return entries;
}

bool Settings::setAlertEntries(const std::map<std::string, std::string>& entries) {
    const std::unique_ptr<QSettings> settings = openPrivate();
    // The whole group is removed first so that keys missing from the entries do not remain in the
    // file.
    settings->remove(kAlertsGroup);
    settings->beginGroup(kAlertsGroup);
    for (const auto& [key, value] : entries) {
        settings->setValue(QString::fromStdString(key), QString::fromStdString(value));
    }
    settings->endGroup();
    return syncPrivate(*settings);
}

std::string Settings::history() const {
    return text(*open(), kHistoryKey);
}

std::string Settings::exportFolder() const {
    return text(*open(), kExportFolderKey);
}

void Settings::setExportFolder(const std::string& folder) {
    // The temporary QSettings writes the change to the file when it is destroyed at the end of
    // this statement.
    open()->setValue(kExportFolderKey, QString::fromStdString(folder));
}

}  // namespace quillet
