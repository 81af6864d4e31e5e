#pragma once
// The program's one settings file (QSettings INI: <config folder>/quillet.ini) behind typed keys
// with their defaults. The program makes one Settings and hands it to what keeps a setting;
// nobody else opens the file. Every method may be called from any thread.

#include <map>
#include <memory>
#include <optional>
#include <string>

class QSettings;

namespace quillet {

class Settings {
public:
    // The user's settings file, where Qt keeps the organisation "quillet" without an
    // application name.
    Settings();
    // A settings file at the given path (tests make one in a temporary folder).
    explicit Settings(std::string file);

    std::string fileName() const;
    // False when Qt cannot read the file as settings or it exists and may not be read.
    bool readable() const;

    // network/proxy: the proxy as its text; "" for a direct connection.
    std::string proxy() const;
    // network/request_interval_ms as written; nothing when unset.
    std::optional<std::string> requestInterval() const;
    // Writes both network keys. The file holds the proxy's password: it is made private (0600)
    // before anything is written and stays so. False when it could not be written.
    bool setNetwork(const std::string& proxy, int requestIntervalMs);

    // alerts/*: the alert settings, each under its command key as text (the alert rules read
    // and check them); empty before any is written.
    std::map<std::string, std::string> alertEntries() const;
    // Replaces the alerts group with these entries. It holds the robot's token and secret and
    // the mail password: the file is made private (0600) before anything is written and stays
    // so. False when it could not be written.
    bool setAlertEntries(const std::map<std::string, std::string>& entries);

    // history: where the rank history lives; "" when unset.
    std::string history() const;

    // export/folder: the folder the save dialog last saved into; "" when unset.
    std::string exportFolder() const;
    void setExportFolder(const std::string& folder);

private:
    // A QSettings of its own for each use, so that threads share nothing but the file.
    std::unique_ptr<QSettings> open() const;
    // A QSettings over the file once it exists and is private (0600).
    std::unique_ptr<QSettings> openPrivate() const;
    // Writes the settings out and keeps the file private; false when it could not be written.
    static bool syncPrivate(QSettings& settings);

    const std::string file_;  // empty: the user's settings file
};

}  // namespace quillet
