// What opening does to an SQLite file: upgrades an older one in place, and leaves alone one it
// cannot use.

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "store/open_history.h"
#include "store/schema.h"
#include "store_backends.h"

namespace quillet {
namespace {

std::set<std::string> Listing(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

TEST(SqliteFile, AnOlderFileIsUpgradedInPlace) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
    };
    const Case cases[] = {
        {"no file yet", [](const std::string&) {}},
        {"an empty file", [](const std::string& path) { WriteBytes(path, ""); }},
        {"a version-0 database with a table of its own",
         [](const std::string& path) {
             RawSql raw(path);
             raw.exec("CREATE TABLE notes (text TEXT)");
             raw.exec("INSERT INTO notes VALUES ('记下')");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string path = folder.file("history.sqlite3");
        c.make(path);

        OpenedHistory opened = OpenHistoryStore("sqlite:" + path);
        ASSERT_TRUE(opened.store) << opened.error;
        EXPECT_TRUE(opened.store->addWatch({"词", "1", RankKind::Organic}).value);

        RawSql raw(path);
        EXPECT_EQ(raw.exec("PRAGMA user_version").toInt(), kSchemaVersion);
        // The window and a timer's run in another process write at once.
        EXPECT_EQ(raw.exec("PRAGMA journal_mode").toString(), "wal");
        if (std::string(c.name).find("own") != std::string::npos) {
            EXPECT_EQ(raw.exec("SELECT text FROM notes").toString(), "记下");
        }
    }
}

// A file written by a newer program: refused before anything is written, the WAL switch
// included.
TEST(SqliteFile, ANewerFileIsLeftByteForByte) {
    TempFolder folder;
    const std::string path = folder.file("history.sqlite3");
    {
        OpenedHistory opened = OpenHistoryStore(path);
        ASSERT_TRUE(opened.store) << opened.error;
        CheckRecord check;
        check.pair = {"词", "1", RankKind::Organic};
        ASSERT_TRUE(opened.store->record(check).ok());
    }
    for (const char* mode : {"WAL", "DELETE"}) {
        SCOPED_TRACE(mode);
        {
            RawSql raw(path);
            raw.exec(std::string("PRAGMA journal_mode = ") + mode);
            raw.exec("PRAGMA user_version = 7");
        }
        const std::string bytes = ReadBytes(path);
        const std::set<std::string> files = Listing(folder.path());

        OpenedHistory refused = OpenHistoryStore(path);
        EXPECT_FALSE(refused.store);
        EXPECT_NE(refused.error.find("schema version 7"), std::string::npos) << refused.error;
        EXPECT_NE(refused.error.find(path), std::string::npos) << refused.error;
        EXPECT_EQ(ReadBytes(path), bytes);
        EXPECT_EQ(Listing(folder.path()), files);
    }
}

TEST(SqliteFile, AFileThatIsNotAHistoryIsReportedAndUntouched) {
    TempFolder folder;
    const std::string good = folder.file("good.sqlite3");
    {
        OpenedHistory opened = OpenHistoryStore(good);
        ASSERT_TRUE(opened.store) << opened.error;
        // Enough rows for the checks to fill many pages past the first.
        std::vector<CheckRecord> checks;
        for (int i = 0; i < 400; ++i) {
            CheckRecord check;
            check.pair = {"关键词 " + std::to_string(i % 7), std::to_string(i % 5), RankKind::Paid};
            check.checkedAt = i;
            check.title = std::string(120, 'x');
            checks.push_back(check);
        }
        for (const CheckRecord& check : checks) {
            ASSERT_TRUE(opened.store->record(check).ok());
        }
    }
    const std::string history = ReadBytes(good);
    constexpr size_t kPage = 4096;
    ASSERT_GT(history.size(), 8 * kPage);
    ASSERT_EQ(history.size() % kPage, 0u);

    std::string text;
    for (int i = 0; i < 200; ++i) {
        text += "关键词,宝贝,排名\n";
    }
    std::string garbage = history.substr(0, kPage);
    for (size_t i = kPage; i < history.size(); ++i) {
        garbage += static_cast<char>((i * 2654435761u) >> 13);
    }
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"a text file", text},
        {"the first 100 bytes of a history", history.substr(0, 100)},
        {"a history cut to half its pages", history.substr(0, history.size() / kPage / 2 * kPage)},
        {"a history cut inside a page", history.substr(0, history.size() - 100)},
        {"a history whose pages after the first are garbage", garbage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file("damaged.sqlite3");
        WriteBytes(path, c.bytes);
        const std::set<std::string> files = Listing(folder.path());

        OpenedHistory opened = OpenHistoryStore(path);
        EXPECT_FALSE(opened.store);
        EXPECT_NE(opened.error.find(path), std::string::npos) << opened.error;
        EXPECT_EQ(ReadBytes(path), c.bytes);
        EXPECT_EQ(Listing(folder.path()), files);
        std::filesystem::remove(path);
    }
}

}  // namespace
}  // namespace quillet
