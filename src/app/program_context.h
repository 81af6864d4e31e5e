#pragma once
// The one program context: the folders, the settings (one object over the one settings file),
// the network settings in force and the logged-in session, made once by each entry point of the
// program (the window, a subcommand) and handed to what needs them. Nothing below app/ reads
// them from a global. The endpoints stay the network layer's read-once table.

#include <functional>
#include <memory>
#include <string>

#include "account/account.h"
#include "alert/alert_page.h"
#include "net/network.h"
#include "session/cookie_session.h"
#include "settings/settings.h"
#include "store/location.h"
#include "store/open_history.h"
#include "track/handlers.h"

namespace quillet {

struct ProgramPaths {
    // Where downloaded pictures and reviews go (beside the program when it may write there).
    std::string programFolder;
    // The per-user data folder: the history's default file, the session's copy, the login
    // browser's profile.
    std::string dataFolder;
};

class ProgramContext {
public:
    // The user's: the file operations' folders and the settings file in the config folder.
    static std::unique_ptr<ProgramContext> forUser();

    // Puts the saved proxy and pace in force (and the embedded browsers' proxy) and loads the
    // saved session, before any request.
    ProgramContext(ProgramPaths paths, std::shared_ptr<Settings> settings);
    ProgramContext(const ProgramContext&) = delete;
    ProgramContext& operator=(const ProgramContext&) = delete;

    const ProgramPaths& paths() const { return paths_; }
    const std::shared_ptr<Settings>& settings() const { return settings_; }
    const std::shared_ptr<CookieSession>& session() const { return session_; }
    // What every request of the program goes out on: the session and the settings in force.
    const net::Network& network() const { return network_; }
    // Why the saved network settings could not be read at start; "" when they could.
    const std::string& settingsProblem() const { return settingsProblem_; }

    std::string sessionCopyFile() const;
    std::string loginProfileFolder() const;
    ConfiguredLocation historyLocation() const;
    OpenedHistory openHistory() const;
    // The history for the window: opened by the first job that uses it.
    HistoryAccess historyAccess() const;
    // The saved alert settings (the defaults where the file holds none), and saving them.
    AlertSettings alertSettings() const;
    // "" once saved, else why not.
    std::string saveAlertSettings(const AlertSettings& settings) const;
    // The alert page's settings, its history (the same one historyAccess opens, opened once)
    // and its channels.
    AlertAccess alertAccess() const;
    // The account page's store and settings; browserStarted tells whether an embedded browser
    // already runs (it takes a new proxy only after a restart).
    AccountAccess accountAccess(std::function<bool()> browserStarted) const;

private:
    struct WindowHistory;

    const ProgramPaths paths_;
    const std::shared_ptr<Settings> settings_;
    std::string settingsProblem_;
    std::shared_ptr<CookieSession> session_;
    net::Network network_;
    // The window's history, opened once by the first job of either page that needs it.
    std::shared_ptr<WindowHistory> windowHistory_;
};

}  // namespace quillet
