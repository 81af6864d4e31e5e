#pragma once
// Where the account page keeps what it saves: the network settings in the settings file
// (QSettings INI in the config folder, mode 0600, beside the history's location), the session's
// copy and the login browser's profile in the data folder.

#include <functional>
#include <memory>
#include <string>

#include "account/account.h"
#include "session/cookie_session.h"

namespace quillet {

// <data folder>/session/cookies.txt; the folder is made with mode 0700 when the copy is written.
std::string SessionCopyFile();
// <data folder>/login-profile, made with mode 0700 when missing.
std::string LoginProfileFolder();
// The settings file all of the program's settings share.
std::string SettingsFilePath();

// The settings as the settings file holds them: the defaults, and why, when it cannot be read
// or holds values that make no sense.
StoredNetworkSettings ReadNetworkSettings();
// "" once written, else why not.
std::string WriteNetworkSettings(const net::NetworkSettings& settings);

// The embedded browsers reach the network through the application proxy of Qt's network layer.
void ApplyBrowserProxy(const net::NetworkSettings& settings);

class SettingsAccountStore : public AccountStore {
public:
    // browserStarted tells whether an embedded browser engine already runs in this process.
    SettingsAccountStore(std::shared_ptr<CookieSession> session,
                         std::function<bool()> browserStarted);
    StoredNetworkSettings LoadNetworkSettings() override;
    std::string SaveNetworkSettings(const net::NetworkSettings& settings) override;
    bool BrowserProxyNeedsRestart() override;
    void ForgetSession() override;

private:
    std::shared_ptr<CookieSession> session_;
    std::function<bool()> browserStarted_;
};

// At start, for the window and the command line alike: the saved settings in force and the
// saved session installed for every request.
struct StartedAccount {
    std::shared_ptr<CookieSession> session;
    StoredNetworkSettings settings;
};
StartedAccount StartAccount();

}  // namespace quillet
