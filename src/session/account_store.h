#pragma once
// Where the account page keeps what it saves: the network settings in the settings file (mode
// 0600, beside the history's location), the session's copy and the login browser's profile in
// the data folder.

#include <functional>
#include <memory>
#include <string>

#include "account/account.h"
#include "session/cookie_session.h"
#include "settings/settings.h"

namespace quillet {

// <data folder>/session/cookies.txt; the folder is made with mode 0700 when the copy is written.
std::string SessionCopyFile(const std::string& dataFolder);
// <data folder>/login-profile, made with mode 0700 when missing.
std::string LoginProfileFolder(const std::string& dataFolder);

// The network settings as the settings file holds them: the defaults, and why, when it cannot
// be read or holds values that make no sense.
StoredNetworkSettings ReadNetworkSettings(const Settings& settings);
// "" once written, else why not.
std::string WriteNetworkSettings(Settings& settings, const net::NetworkSettings& values);

// The embedded browsers reach the network through the application proxy of Qt's network layer.
void ApplyBrowserProxy(const net::NetworkSettings& settings);

class SettingsAccountStore : public AccountStore {
public:
    // browserStarted tells whether an embedded browser engine already runs in this process.
    SettingsAccountStore(std::shared_ptr<Settings> settings, std::shared_ptr<CookieSession> session,
                         std::function<bool()> browserStarted);
    StoredNetworkSettings loadNetworkSettings() override;
    std::string saveNetworkSettings(const net::NetworkSettings& settings) override;
    bool browserProxyNeedsRestart() override;
    void forgetSession() override;

private:
    std::shared_ptr<Settings> settings_;
    std::shared_ptr<CookieSession> session_;
    std::function<bool()> browserStarted_;
};

}  // namespace quillet
