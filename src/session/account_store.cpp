/*
 * Maps the account page's storage onto the data folder, the Settings file and Qt's application
 * proxy. The free functions build paths, read and write the network settings, and set the proxy.
 * SettingsAccountStore binds them to the AccountStore interface. Saving writes the file first and
 * sets the proxy only once that write succeeded, so the browsers never run with a proxy the file
 * lacks.
 */
#include "session/account_store.h"

#include <sys/stat.h>

#include <QNetworkProxy>
#include <filesystem>

#include "account/account_rules.h"
#include "net/proxy_setting.h"

namespace quillet {

std::string SessionCopyFile(const std::string& dataFolder) {
    return dataFolder + "/session/cookies.txt";
}

std::string LoginProfileFolder(const std::string& dataFolder) {
    const std::string folder = dataFolder + "/login-profile";
    std::error_code error;
    // Creation errors are swallowed into error; the chmod still runs, also narrowing a folder that
    // already existed to 0700.
    std::filesystem::create_directories(folder, error);
    ::chmod(folder.c_str(), 0700);
    return folder;
}

StoredNetworkSettings ReadNetworkSettings(const Settings& settings) {
    StoredNetworkSettings stored;
    if (!settings.readable()) {
        // The returned settings keep their defaults; nothing else in the file is looked at.
        stored.problem = "设置文件无法读取，网络设置取默认值：" + settings.fileName();
        return stored;
    }
    net::ProxyParse proxy = net::ParseProxySetting(settings.proxy());
    // An invalid proxy leaves stored.settings.proxy at its default, while the interval is still
    // read.
    if (!proxy.error.empty()) {
        stored.problem = "设置文件中的代理地址无效，未使用代理：" + proxy.error;
    } else {
        stored.settings.proxy = std::move(proxy.proxy);
    }
    // A missing interval keeps the default without a message. A present but unparsable one is
    // reported only when no proxy problem was recorded, as problem holds the first one found.
    if (const std::optional<std::string> interval = settings.requestInterval()) {
        if (const std::optional<int> ms = ParseRequestInterval(*interval)) {
            stored.settings.requestIntervalMs = *ms;
        } else if (stored.problem.empty()) {
            stored.problem = "设置文件中的请求间隔无效，已取 0";
        }
    }
    return stored;
}

std::string WriteNetworkSettings(Settings& settings, const net::NetworkSettings& values) {
    // No proxy is stored as empty text.
    if (!settings.setNetwork(values.proxy ? net::ProxySettingText(*values.proxy, false) : "",
                             values.requestIntervalMs)) {
        return "设置无法保存：" + settings.fileName();
    }
    return {};
}

void ApplyBrowserProxy(const net::NetworkSettings& settings) {
    // Process-wide because Qt's network layer offers the embedded browsers no other way to
    // take a proxy: QNetworkProxy::setApplicationProxy is the one switch they read.
    if (!settings.proxy) {
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        return;
    }
    const net::ProxySetting& p = *settings.proxy;
    // Any scheme beginning "socks", such as "socks4" or "socks5", becomes a SOCKS5 proxy; every
    // other scheme becomes an HTTP proxy.
    const bool socks = p.scheme.starts_with("socks");
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(socks ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy,
                      QString::fromStdString(p.host), static_cast<quint16>(p.port),
                      QString::fromStdString(p.user), QString::fromStdString(p.password)));
}

SettingsAccountStore::SettingsAccountStore(std::shared_ptr<Settings> settings,
                                           std::shared_ptr<CookieSession> session,
                                           std::function<bool()> browserStarted)
    : settings_(std::move(settings)),
      session_(std::move(session)),
      browserStarted_(std::move(browserStarted)) {}

StoredNetworkSettings SettingsAccountStore::loadNetworkSettings() {
    return ReadNetworkSettings(*settings_);
}

std::string SettingsAccountStore::saveNetworkSettings(const net::NetworkSettings& settings) {
    std::string failed = WriteNetworkSettings(*settings_, settings);
    // A failed write leaves the running proxy unchanged, so it still matches the file.
    if (failed.empty()) {
        ApplyBrowserProxy(settings);
    }
    return failed;
}

bool SettingsAccountStore::browserProxyNeedsRestart() {
    // An empty browserStarted counts as no browser started.
    return browserStarted_ && browserStarted_();
}

void SettingsAccountStore::forgetSession() {
    // The store may be built without a session, and then there is nothing to forget.
    if (session_) {
        session_->forget();
    }
}

}  // namespace quillet
