/*
 * Account page handlers. BindAccountHandlers gives them one shared AccountState, which holds the
 * store, the settings holder and the proxy last loaded or saved. Settings are put in force only
 * after a load or a successful save. The saved proxy lets a masked password shown back in the box
 * stand for the real one. Login and logout work on the login browser's cookies and the status
 * line.
 */
#include "account/handlers.h"

#include "account/account_rules.h"
#include "net/endpoints.h"
#include "net/proxy_setting.h"
#include "ui/login_notice.h"

namespace quillet {

namespace {

// The box always gets the masked text, so a password is never shown; no proxy shows as an empty
// box.
std::string proxyBoxText(const std::optional<net::ProxySetting>& proxy) {
    return proxy ? net::ProxySettingText(*proxy, true) : std::string();
}

// The status line, and the logout button usable only while there is a login to end.
void showLoginState(Ui& ui) {
    ui.SetControlText(kLoginStatusLabel, CurrentLoginStatusText());
    ui.SetControlEnabled(kLogoutButton, CurrentlyLoggedIn());
}

}  // namespace

std::optional<net::ProxySetting> AccountState::savedProxy() const {
    // Returns a copy made under the lock, since every bound handler shares this state.
    std::lock_guard lock(mutex_);
    return savedProxy_;
}

void AccountState::putInForce(const net::NetworkSettings& settings) const {
    if (access_.inForce) {
        access_.inForce->set(settings);
    }
}

void AccountState::setSavedProxy(std::optional<net::ProxySetting> proxy) {
    std::lock_guard lock(mutex_);
    savedProxy_ = std::move(proxy);
}

void ShowAccountPage(Ui& ui, AccountState& state) {
    showLoginState(ui);
    // Without a store only the login state is shown, and the boxes keep what they held.
    if (state.store() == nullptr) {
        return;
    }
    const StoredNetworkSettings stored = state.store()->loadNetworkSettings();
    // This applies even when stored.problem is set, in which case the settings are the defaults.
    state.putInForce(stored.settings);
    state.setSavedProxy(stored.settings.proxy);
    ui.SetControlText(kProxyBox, proxyBoxText(stored.settings.proxy));
    ui.SetControlText(kIntervalBox, std::to_string(stored.settings.requestIntervalMs));
    ui.SetControlText(kNetworkStatusLabel, stored.problem);
}

void OpenLoginWindow(Ui& ui) {
    // A press asks for a new login: cookies the profile kept from before (an expired login, or
    // a logout a crash cut short) would otherwise close the window as logged in at once.
    ui.BrowserClearCookies(kLoginBrowser);
    ui.OpenWindow(kLoginWindow, "MainWindow");
}

void LoadLoginPage(Ui& ui) {
    ui.BrowserLoad(kLoginBrowser, Endpoint("login") + kLoginPagePath);
}

void ShowLoginStatus(Ui& ui) {
    showLoginState(ui);
}

void Logout(Ui& ui, AccountState& state) {
    if (state.store() != nullptr) {
        state.store()->forgetSession();
    }
    ui.BrowserClearCookies(kLoginBrowser);
    ui.SetControlText(kLoginStatusLabel, kNotLoggedInText);
    ui.SetControlEnabled(kLogoutButton, false);
}

void SaveNetworkSettingsPressed(Ui& ui, AccountState& state) {
    net::NetworkSettings settings;
    net::ProxyParse parsed = net::ParseProxySetting(ui.GetControlText(kProxyBox));
    // Stops before the interval is read, so only the proxy's problem is shown and nothing is
    // saved.
    if (!parsed.error.empty()) {
        ui.SetControlText(kNetworkStatusLabel, kBadProxyPrefix + parsed.error);
        return;
    }
    settings.proxy = std::move(parsed.proxy);
    // The box shows a saved password as "***": the same proxy shown back keeps its password.
    if (const std::optional<net::ProxySetting> saved = state.savedProxy();
        settings.proxy && saved && net::IsMaskedPassword(*settings.proxy) &&
        net::ProxySettingText(*settings.proxy, true) == net::ProxySettingText(*saved, true)) {
        // The saved password is reused only when both proxies give the same masked text. Any other
        // proxy is saved as typed.
        settings.proxy = saved;
    }
    const std::optional<int> interval = ParseRequestInterval(ui.GetControlText(kIntervalBox));
    if (!interval) {
        ui.SetControlText(kNetworkStatusLabel, kBadInterval);
        return;
    }
    settings.requestIntervalMs = *interval;
    // Without a store both boxes are still checked, but nothing is saved or put in force.
    if (state.store() == nullptr) {
        return;
    }
    if (const std::string failed = state.store()->saveNetworkSettings(settings); !failed.empty()) {
        ui.SetControlText(kNetworkStatusLabel, failed);
        return;
    }
    state.putInForce(settings);
    // Compared before setSavedProxy overwrites the old value. A masked proxy was already swapped
    // for the saved one, so showing the same proxy back counts as unchanged.
    const bool proxyChanged = state.savedProxy() != settings.proxy;
    state.setSavedProxy(settings.proxy);
    ui.SetControlText(kProxyBox, proxyBoxText(settings.proxy));
    // The box is rewritten from the parsed value, so an interval typed as " 250 " shows as 250.
    ui.SetControlText(kIntervalBox, std::to_string(settings.requestIntervalMs));
    std::string said = kSettingsSaved;
    if (proxyChanged && state.store()->browserProxyNeedsRestart()) {
        said += kBrowserProxyAfterRestart;
    }
    ui.SetControlText(kNetworkStatusLabel, said);
}

std::shared_ptr<AccountState> BindAccountHandlers(EventTable& events, AccountAccess access) {
    auto state = std::make_shared<AccountState>(std::move(access));
    // The login window's handlers need no state. Logout and save capture the same shared state
    // that is returned to the caller.
    events.bind(kLoginButton, Event::Clicked, OpenLoginWindow);
    events.bind(kLoginWindow, Event::Created, LoadLoginPage);
    events.bind(kLoginWindow, Event::Closed, ShowLoginStatus);
    events.bind(kLogoutButton, Event::Clicked, [state](Ui& ui) { Logout(ui, *state); });
    events.bind(kSaveSettingsButton, Event::Clicked,
                [state](Ui& ui) { SaveNetworkSettingsPressed(ui, *state); });
    return state;
}

}  // namespace quillet
