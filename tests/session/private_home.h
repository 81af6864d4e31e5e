#pragma once
// A home of its own for a test: the settings file, the data folder (the session's copy and the
// login profile) and nothing of the user's.

#include <unistd.h>

#include <QSettings>
#include <QString>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace quillet::test {

class PrivateHome {
public:
    explicit PrivateHome(const std::string& name)
        : root_(std::filesystem::temp_directory_path() /
                ("quillet-" + name + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        keep("XDG_CONFIG_HOME", (root_ / "config").string());
        keep("XDG_DATA_HOME", (root_ / "data").string());
        // Qt settles the settings folder once per process; each home names its own.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           QString::fromStdString(config().string()));
    }
    ~PrivateHome() {
        for (auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        std::error_code error;
        std::filesystem::remove_all(root_, error);
    }
    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path config() const { return root_ / "config"; }
    std::filesystem::path data() const { return root_ / "data"; }
    // The program's folders in this home, where the program would take them from.
    std::string dataFolder() const { return (data() / "quillet").string(); }
    std::string settingsFile() const { return (config() / "quillet.ini").string(); }

private:
    void keep(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }
    std::filesystem::path root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The permission bits of a file or folder.
inline unsigned modeOf(const std::filesystem::path& path) {
    return static_cast<unsigned>(std::filesystem::status(path).permissions() &
                                 std::filesystem::perms::mask);
}

}  // namespace quillet::test
