// The settings object over real files: where the user's file is, what each key gives when unset
// and after a write, and the file's privacy once it holds a proxy password.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "settings/settings.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    std::string text() const {
        std::ifstream in(file);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    unsigned mode() const {
        return static_cast<unsigned>(fs::status(file).permissions() & fs::perms::mask);
    }

    const fs::path root =
        fs::temp_directory_path() / ("quillet-settings-" + std::to_string(::getpid()));
    const std::string file = (root / "config" / "quillet.ini").string();
};

// The program's file stays where the user has it: quillet.ini in the config folder.
TEST_F(SettingsFile, TheUsersFileIsQuilletIniInTheConfigFolder) {
    ::setenv("XDG_CONFIG_HOME", (root / "home-config").c_str(), 1);
    EXPECT_EQ(Settings().fileName(), (root / "home-config" / "quillet.ini").string());
}

TEST_F(SettingsFile, UnsetKeysGiveTheirDefaultsAndWrittenOnesReadBack) {
    Settings settings(file);
    EXPECT_TRUE(settings.readable()) << "a missing file is an empty one";
    EXPECT_EQ(settings.proxy(), "");
    EXPECT_FALSE(settings.requestInterval());
    EXPECT_EQ(settings.history(), "");
    EXPECT_EQ(settings.exportFolder(), "");
    EXPECT_FALSE(fs::exists(file)) << "reading writes nothing";

    ASSERT_TRUE(settings.setNetwork("http://u:p@127.0.0.1:3128", 800));
    settings.setExportFolder("/tmp/表格");
    // Another object over the same file, as a later run of the program reads it.
    const Settings later(file);
    EXPECT_EQ(later.proxy(), "http://u:p@127.0.0.1:3128");
    EXPECT_EQ(later.requestInterval(), "800");
    EXPECT_EQ(later.exportFolder(), "/tmp/表格");
    // The keys earlier versions wrote, under their sections.
    const std::string written = text();
    EXPECT_NE(written.find("[network]\nproxy=http://u:p@127.0.0.1:3128\nrequest_interval_ms=800\n"),
              std::string::npos)
        << written;
    EXPECT_NE(written.find("[export]\nfolder="), std::string::npos) << written;

    // The history's key is written by hand.
    { std::ofstream(file, std::ios::app) << "[General]\nhistory=sqlite:/x.db\n"; }
    EXPECT_EQ(Settings(file).history(), "sqlite:/x.db");
}

TEST_F(SettingsFile, TheNetworkKeysMakeTheFilePrivate) {
    fs::create_directories(fs::path(file).parent_path());
    { std::ofstream(file) << "[export]\nfolder=/tmp\n"; }
    fs::permissions(file, fs::perms(0644));
    Settings settings(file);
    ASSERT_TRUE(settings.setNetwork("", 0));
    EXPECT_EQ(mode(), 0600u);
    // A later write of another key keeps it so.
    settings.setExportFolder("/var/tmp");
    EXPECT_EQ(mode(), 0600u);
    EXPECT_EQ(settings.exportFolder(), "/var/tmp");
}

TEST_F(SettingsFile, AFolderWhereTheFileShouldBeCannotBeReadOrWritten) {
    fs::create_directories(file);
    Settings settings(file);
    EXPECT_FALSE(settings.readable());
    EXPECT_FALSE(settings.setNetwork("", 0));
}

// The alert entries hold a robot's token and a mail password: the file is private before they
// are written, whatever it was, and they read back exactly, the other groups untouched.
TEST_F(SettingsFile, AlertEntriesReadBackInTheirGroupAndKeepTheFilePrivate) {
    Settings settings(file);
    EXPECT_TRUE(settings.alertEntries().empty());

    fs::create_directories(fs::path(file).parent_path());
    { std::ofstream(file) << "[network]\nproxy=http://127.0.0.1:3128\n"; }
    fs::permissions(file, fs::perms(0644));
    const std::map<std::string, std::string> entries = {
        {"drop", "off"},
        {"drop-places", "8"},
        {"webhook", "https://oapi.dingtalk.com/robot/send?access_token=abc&x=1"},
        {"webhook-secret", "SEC;#=,\"\\ 密钥"},
        {"smtp-password", "a,b,c"},
        {"mail-to", "boss@example.com"},
        {"smtp-user", ""},
    };
    ASSERT_TRUE(settings.setAlertEntries(entries));
    EXPECT_EQ(mode(), 0600u);
    EXPECT_EQ(Settings(file).alertEntries(), entries);
    EXPECT_EQ(Settings(file).proxy(), "http://127.0.0.1:3128");
    EXPECT_NE(text().find("[alerts]\n"), std::string::npos) << text();

    // A later write replaces the group: keys no longer given are gone.
    ASSERT_TRUE(settings.setAlertEntries({{"drop", "on"}}));
    EXPECT_EQ(settings.alertEntries(), (std::map<std::string, std::string>{{"drop", "on"}}));
    EXPECT_EQ(mode(), 0600u);
    EXPECT_EQ(text().find("abc"), std::string::npos) << text();

    // Qt keeps what it failed to write in memory under the file's name, so this one is its own.
    const std::string folder = (root / "a-folder.ini").string();
    fs::create_directories(folder);
    EXPECT_FALSE(Settings(folder).setAlertEntries(entries));
}

}  // namespace
}  // namespace quillet
