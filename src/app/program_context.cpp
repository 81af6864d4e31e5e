#include "app/program_context.h"

#include "session/account_store.h"
#include "ui/files.h"

namespace quillet {

std::unique_ptr<ProgramContext> ProgramContext::forUser() {
    return std::make_unique<ProgramContext>(ProgramPaths{ProgramFolder(), UserDataFolder()},
                                            std::make_shared<Settings>());
}

ProgramContext::ProgramContext(ProgramPaths paths, std::shared_ptr<Settings> settings)
    : paths_(std::move(paths)), settings_(std::move(settings)) {
    const StoredNetworkSettings stored = ReadNetworkSettings(*settings_);
    settingsProblem_ = stored.problem;
    auto inForce = std::make_shared<net::SharedNetworkSettings>();
    inForce->set(stored.settings);
    ApplyBrowserProxy(stored.settings);
    session_ = std::make_shared<CookieSession>(sessionCopyFile());
    network_ = {session_, std::move(inForce)};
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
    history.open = [settings = settings_, dataFolder = paths_.dataFolder] {
        OpenedHistory opened = OpenHistoryStore(*settings, dataFolder);
        return std::pair(std::shared_ptr<HistoryStore>(std::move(opened.store)),
                         opened.error.empty() ? std::string() : kHistoryOpenFailed + opened.error);
    };
    return history;
}

AccountAccess ProgramContext::accountAccess(std::function<bool()> browserStarted) const {
    return {std::make_shared<SettingsAccountStore>(settings_, session_, std::move(browserStarted)),
            network_.settings};
}

}  // namespace quillet
