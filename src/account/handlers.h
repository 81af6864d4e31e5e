#pragma once
// The account and network page's handlers: the login window and its status line, logging out,
// and saving the proxy and the request interval.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "account/account.h"
#include "ui/event_table.h"
#include "ui/ui.h"

namespace quillet {

// What the bound handlers share: the store and the proxy as saved, whose password the window
// shows only as "***".
class AccountState {
public:
    explicit AccountState(AccountAccess access) : access_(std::move(access)) {}
    AccountStore* store() const { return access_.store.get(); }
    // Puts the settings in force for the next request on (nothing without a holder).
    void putInForce(const net::NetworkSettings& settings) const;
    std::optional<net::ProxySetting> savedProxy() const;
    void setSavedProxy(std::optional<net::ProxySetting> proxy);

private:
    const AccountAccess access_;
    mutable std::mutex mutex_;
    std::optional<net::ProxySetting> savedProxy_;
};

// At start: the settings from the store (in force from now on), the status line (logging out is
// offered only while logged in), and why the settings could not be read if they could not.
void ShowAccountPage(Ui& ui, AccountState& state);
// 按钮_登录: opens the login window on a profile without cookies; its created event loads the
// marketplace's login page.
void OpenLoginWindow(Ui& ui);
void LoadLoginPage(Ui& ui);
// The login window has closed, by itself once logged in or by hand.
void ShowLoginStatus(Ui& ui);
void Logout(Ui& ui, AccountState& state);
void SaveNetworkSettingsPressed(Ui& ui, AccountState& state);

std::shared_ptr<AccountState> BindAccountHandlers(EventTable& events, AccountAccess access);

}  // namespace quillet
