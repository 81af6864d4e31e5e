/*
 * Builds the program context from the user's folders and settings file. The constructor reads the
 * saved network settings, puts them in force for requests and for the embedded browser's proxy,
 * and loads the session copy. The history opens lazily, at most once, through the opener that
 * historyAccess hands out. alertAccess reuses that opener and views the same store as an
 * AlertStore. Alert settings go to and from the settings object through a small adapter.
 */
#include "app/program_context.h"

#include <mutex>

#include "alert/alert_settings.h"
#include "app/alert_channels.h"
#include "session/account_store.h"
#include "ui/files.h"

namespace quillet {

// Shared by every opener the context hands out. once_flag lets the first caller open the store,
// and every later caller reuses that result, a failed one included.
struct ProgramContext::WindowHistory {
    std::once_flag opened;
    std::shared_ptr<HistoryStore> store;
    std::string error;
};

namespace {

// Adapts the settings object to the alert settings interface. save returns an empty string on
// success, or else a message naming the settings file.
class SettingsAlertStore final : public AlertSettingsStore {
public:
    explicit SettingsAlertStore(std::shared_ptr<Settings> settings)
        : settings_(std::move(settings)) {}

    AlertSettings load() override { return AlertSettingsFromEntries(settings_->alertEntries()); }

    std::string save(const AlertSettings& settings) override {
        return settings_->setAlertEntries(AlertEntries(settings))
                   ? std::string()
                   : "设置文件无法写入：" + settings_->fileName();
    }

private:
    const std::shared_ptr<Settings> settings_;
};

}  // namespace

std::unique_ptr<ProgramContext> ProgramContext::forUser() {
    return std::make_unique<ProgramContext>(ProgramPaths{ProgramFolder(), UserDataFolder()},
                                            std::make_shared<Settings>());
}

ProgramContext::ProgramContext(ProgramPaths paths, std::shared_ptr<Settings> settings)
    : paths_(std::move(paths)), settings_(std::move(settings)) {
    // A problem reading the saved settings is only stored for callers to report; the settings that
    // came with it are still put in force.
    const StoredNetworkSettings stored = ReadNetworkSettings(*settings_);
    settingsProblem_ = stored.problem;
    auto inForce = std::make_shared<net::SharedNetworkSettings>();
    inForce->set(stored.settings);
    ApplyBrowserProxy(stored.settings);
    // The session has to exist before network_ is set up, because network_ pairs it with the
    // settings in force.
    session_ = std::make_shared<CookieSession>(sessionCopyFile());
    network_ = {session_, std::move(inForce)};
    windowHistory_ = std::make_shared<WindowHistory>();
}

std::string ProgramContext::sessionCopyFile() const {
    return SessionCopyFile(paths_.dataFolder);
}

std::string ProgramContext::loginProfileFolder() const {
    return LoginProfileFolder(paths_.dataFolder);
}

ConfiguredLocation ProgramContext::historyLocation() const {
    return ConfiguredHistoryLocation(*settings_, paths_.dataFolder);
}

OpenedHistory ProgramContext::openHistory() const {
    return OpenHistoryStore(*settings_, paths_.dataFolder);
}

HistoryAccess ProgramContext::historyAccess() const {
    HistoryAccess history;
    // Copies, so that the opener needs nothing of the context when it runs.
    history.open = [shared = windowHistory_, settings = settings_, dataFolder = paths_.dataFolder] {
        // A failed open is not retried: every later call returns the same null store and the same
        // error.
        std::call_once(shared->opened, [&] {
            OpenedHistory opened = OpenHistoryStore(*settings, dataFolder);
            shared->store = std::move(opened.store);
            if (!opened.error.empty()) {
                shared->error = kHistoryOpenFailed + opened.error;
            }
        });
        return std::pair(shared->store, shared->error);
    };
    return history;
}

AlertSettings ProgramContext::alertSettings() const {
    // A temporary adapter over the shared settings object, made for this one call.
    return SettingsAlertStore(settings_).load();
}

std::string ProgramContext::saveAlertSettings(const AlertSettings& settings) const {
    return SettingsAlertStore(settings_).save(settings);
}

AlertAccess ProgramContext::alertAccess() const {
    AlertAccess access;
    access.settings = std::make_shared<SettingsAlertStore>(settings_);
    // Captures only the history opener, so alerts and rank checks come from the same store, opened
    // once.
    access.open = [history = historyAccess().open] {
        auto [store, error] = history();
        // The one store keeps checks and alerts alike.
        auto* alerts = dynamic_cast<AlertStore*>(store.get());
        // Aliasing constructor: the result shares ownership with the history store but points at
        // its AlertStore side. If the store is not an AlertStore, the pointer is null and the
        // error is still passed on.
        return std::pair(std::shared_ptr<AlertStore>(store, alerts), std::move(error));
    };
    access.channels = MakeAlertChannels;
    return access;
}

// Passes network_.settings, the shared object the context's network also holds, so the account
// page works on the settings that requests read.
AccountAccess ProgramContext::accountAccess(std::function<bool()> browserStarted) const {
    return {std::make_shared<SettingsAccountStore>(settings_, session_, std::move(browserStarted)),
            network_.settings};
}

}  // namespace quillet
