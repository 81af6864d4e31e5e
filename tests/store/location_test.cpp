// Where the history is: the address forms, and the order environment, settings, data folder.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "settings/settings.h"
#include "store/location.h"
#include "store/open_history.h"
#include "store_backends.h"

namespace quillet {
namespace {

TEST(HistoryLocation, AddressesAreReadAndShownWithoutThePassword) {
    struct Case {
        std::string text;
        HistoryEngine engine;
        std::string path, user, password, host;
        int port;
        std::string database, shown, error;
    };
    using enum HistoryEngine;
    const Case cases[] = {
        {"postgresql://quillet:s%40cr3t:pw@db.local:6543/history", Postgresql, "", "quillet",
         "s@cr3t:pw", "db.local", 6543, "history", "postgresql://quillet@db.local:6543/history",
         ""},
        {"postgres://u@127.0.0.1/排名", Postgresql, "", "u", "", "127.0.0.1", 5432, "排名",
         "postgresql://u@127.0.0.1/排名", ""},
        {"postgresql://u:Secr3tPw@host/", Postgresql, "", "u", "Secr3tPw", "host", 5432, "",
         "postgresql://u@host/", "the PostgreSQL address postgresql://u@host/ names no database"},
        {"postgresql://u:Secr3tPw@host:99999/db", Postgresql, "", "", "", "", 5432, "", "",
         "not a valid PostgreSQL address"},
        {"sqlite:/tmp/历史.sqlite3", Sqlite, "/tmp/历史.sqlite3", "", "", "", 5432, "",
         "/tmp/历史.sqlite3", ""},
        {"sqlite:///tmp/h.sqlite3", Sqlite, "/tmp/h.sqlite3", "", "", "", 5432, "",
         "/tmp/h.sqlite3", ""},
        {"relative/h.db", Sqlite, "relative/h.db", "", "", "", 5432, "", "relative/h.db", ""},
        {"PostgreSQL://u:Secr3tPw@h/db", Postgresql, "", "u", "Secr3tPw", "h", 5432, "db",
         "postgresql://u@h/db", ""},
        {"sqlite:", Sqlite, "", "", "", "", 5432, "", "", "no SQLite file is named"},
        // A mistyped scheme is refused by its name alone: the text is no file name.
        {"postgresq://u:Secr3tPw@h/db", Sqlite, "", "", "", "", 5432, "", "",
         "unknown scheme 'postgresq' (postgresql://…, sqlite:PATH or a file path)"},
        {"mysql://u:Secr3tPw@h/db", Sqlite, "", "", "", "", 5432, "", "",
         "unknown scheme 'mysql' (postgresql://…, sqlite:PATH or a file path)"},
        {"dir/a://b", Sqlite, "dir/a://b", "", "", "", 5432, "", "dir/a://b", ""},
        {"", Sqlite, "", "", "", "", 5432, "", "", "no SQLite file is named"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ParsedLocation parsed = ParseHistoryLocation(c.text);
        EXPECT_EQ(parsed.error, c.error);
        if (!c.error.empty()) {
            continue;
        }
        const HistoryLocation& l = parsed.location;
        EXPECT_EQ(l.engine, c.engine);
        EXPECT_EQ(l.path, c.path);
        EXPECT_EQ(l.user, c.user);
        EXPECT_EQ(l.password, c.password);
        EXPECT_EQ(l.host, c.host);
        EXPECT_EQ(l.port, c.port);
        EXPECT_EQ(l.database, c.database);
        EXPECT_EQ(l.shown(), c.shown);
    }
}

// Nothing listens on port 1 of the loopback address: the connection is refused at once.
TEST(HistoryLocation, AServerThatCannotBeReachedIsReportedWithoutThePassword) {
    OpenedHistory opened = OpenHistoryStore("postgresql://quillet:Secr3tPw@127.0.0.1:1/history");
    EXPECT_FALSE(opened.store);
    EXPECT_EQ(opened.error.rfind("postgresql://quillet@127.0.0.1:1/history: ", 0), 0u)
        << opened.error;
    EXPECT_EQ(opened.error.find("Secr3tPw"), std::string::npos) << opened.error;
}

class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(HistoryLocation, EnvironmentThenSettingsThenTheDataFolder) {
    TempFolder folder;
    const std::string data = folder.file("data/quillet");
    ::unsetenv("QUILLET_HISTORY");
    Settings settings(folder.file("config/quillet.ini"));

    ConfiguredLocation configured = ConfiguredHistoryLocation(settings, data);
    EXPECT_EQ(configured.text, data + "/history.sqlite3");
    EXPECT_TRUE(configured.isDefault);
    {
        OpenedHistory opened = OpenHistoryStore(settings, data);
        ASSERT_TRUE(opened.store) << opened.error;
        EXPECT_TRUE(opened.store->addWatch({"词", "1", RankKind::Organic}).value);
    }
    struct stat info {};
    ASSERT_EQ(::stat(data.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(std::filesystem::is_regular_file(configured.text));

    // The key as a user writes it into the file by hand.
    std::filesystem::create_directories(folder.file("config"));
    { std::ofstream(folder.file("config/quillet.ini")) << "history=sqlite:/from/settings\n"; }
    configured = ConfiguredHistoryLocation(settings, data);
    EXPECT_EQ(configured.text, "sqlite:/from/settings");
    EXPECT_FALSE(configured.isDefault);

    ScopedEnvironment history("QUILLET_HISTORY", "postgresql://u@h/from-environment");
    EXPECT_EQ(ConfiguredHistoryLocation(settings, data).text, "postgresql://u@h/from-environment");
}

}  // namespace
}  // namespace quillet
