#include "session/account_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QNetworkProxy>
#include <QSettings>
#include <filesystem>

#include "account/account_rules.h"
#include "net/proxy_setting.h"
#include "ui/files.h"

namespace quillet {

namespace {

const QString kProxyKey = QStringLiteral("network/proxy");
const QString kIntervalKey = QStringLiteral("network/request_interval_ms");

QSettings programSettings() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("quillet"));
}

}  // namespace

std::string SessionCopyFile() {
    return UserDataFolder() + "/session/cookies.txt";
}

std::string LoginProfileFolder() {
    const std::string folder = UserDataFolder() + "/login-profile";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    ::chmod(folder.c_str(), 0700);
    return folder;
}

std::string SettingsFilePath() {
    return programSettings().fileName().toStdString();
}

StoredNetworkSettings ReadNetworkSettings() {
    StoredNetworkSettings stored;
    QSettings settings = programSettings();
    const QFileInfo file(settings.fileName());
    if (settings.status() != QSettings::NoError || (file.exists() && !file.isReadable())) {
        stored.problem = "设置文件无法读取，网络设置取默认值：" + settings.fileName().toStdString();
        return stored;
    }
    const std::string proxyText = settings.value(kProxyKey).toString().toStdString();
    net::ProxyParse proxy = net::ParseProxySetting(proxyText);
    if (!proxy.error.empty()) {
        stored.problem = "设置文件中的代理地址无效，未使用代理：" + proxy.error;
    } else {
        stored.settings.proxy = std::move(proxy.proxy);
    }
    const QVariant interval = settings.value(kIntervalKey);
    if (interval.isValid()) {
        if (const std::optional<int> ms = ParseRequestInterval(interval.toString().toStdString())) {
            stored.settings.requestIntervalMs = *ms;
        } else if (stored.problem.empty()) {
            stored.problem = "设置文件中的请求间隔无效，已取 0";
        }
    }
    return stored;
}

std::string WriteNetworkSettings(const net::NetworkSettings& values) {
    QSettings settings = programSettings();
    const std::string path = settings.fileName().toStdString();
    // The file holds the proxy's password: it is made private before anything is written.
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    if (const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600); fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    settings.setValue(kProxyKey, values.proxy ? QString::fromStdString(
                                                    net::ProxySettingText(*values.proxy, false))
                                              : QString());
    settings.setValue(kIntervalKey, values.requestIntervalMs);
    settings.sync();
    ::chmod(path.c_str(), 0600);
    if (settings.status() != QSettings::NoError) {
        return "设置无法保存：" + path;
    }
    return {};
}

void ApplyBrowserProxy(const net::NetworkSettings& settings) {
    if (!settings.proxy) {
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        return;
    }
    const net::ProxySetting& p = *settings.proxy;
    const bool socks = p.scheme.starts_with("socks");
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(socks ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy,
                      QString::fromStdString(p.host), static_cast<quint16>(p.port),
                      QString::fromStdString(p.user), QString::fromStdString(p.password)));
}

SettingsAccountStore::SettingsAccountStore(std::shared_ptr<CookieSession> session,
                                           std::function<bool()> browserStarted)
    : session_(std::move(session)), browserStarted_(std::move(browserStarted)) {}

StoredNetworkSettings SettingsAccountStore::LoadNetworkSettings() {
    return ReadNetworkSettings();
}

std::string SettingsAccountStore::SaveNetworkSettings(const net::NetworkSettings& settings) {
    std::string failed = WriteNetworkSettings(settings);
    if (failed.empty()) {
        ApplyBrowserProxy(settings);
    }
    return failed;
}

bool SettingsAccountStore::BrowserProxyNeedsRestart() {
    return browserStarted_ && browserStarted_();
}

void SettingsAccountStore::ForgetSession() {
    if (session_) {
        session_->Forget();
    }
}

StartedAccount StartAccount() {
    StartedAccount started;
    started.settings = ReadNetworkSettings();
    net::SetNetworkSettings(started.settings.settings);
    ApplyBrowserProxy(started.settings.settings);
    started.session = std::make_shared<CookieSession>(SessionCopyFile());
    InstallMarketplaceSession(started.session);
    return started;
}

}  // namespace quillet
