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

std::string text(const QSettings& settings, const QString& key) {
    return settings.value(key).toString().toStdString();
}

}  // namespace

Settings::Settings() = default;

Settings::Settings(std::string file) : file_(std::move(file)) {}

std::unique_ptr<QSettings> Settings::open() const {
    if (file_.empty()) {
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
    return interval.toString().toStdString();
}

bool Settings::setNetwork(const std::string& proxy, int requestIntervalMs) {
    const std::unique_ptr<QSettings> settings = open();
    const std::string path = settings->fileName().toStdString();
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    if (const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600); fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    settings->setValue(kProxyKey, QString::fromStdString(proxy));
    settings->setValue(kIntervalKey, requestIntervalMs);
    settings->sync();
    ::chmod(path.c_str(), 0600);
    return settings->status() == QSettings::NoError;
}

std::string Settings::history() const {
    return text(*open(), kHistoryKey);
}

std::string Settings::exportFolder() const {
    return text(*open(), kExportFolderKey);
}

void Settings::setExportFolder(const std::string& folder) {
    open()->setValue(kExportFolderKey, QString::fromStdString(folder));
}

}  // namespace quillet
