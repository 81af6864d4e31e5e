#pragma once
// Where the rank history lives: an SQLite file or a PostgreSQL server, as the user names it.

#include <string>

namespace quillet {

class Settings;

enum class HistoryEngine { Sqlite, Postgresql };

struct HistoryLocation {
    HistoryEngine engine = HistoryEngine::Sqlite;
    std::string path;  // SQLite: the database file
    // PostgreSQL: the parts of postgresql://user:password@host:port/dbname, percent-decoded.
    std::string user;
    std::string password;
    std::string host;  // empty: libpq's default (the local socket)
    int port = 5432;
    std::string database;

    // The location as it may be shown: a PostgreSQL address without its password.
    std::string shown() const;
};

struct ParsedLocation {
    HistoryLocation location;
    std::string error;  // empty when the text named a location; never holds a password
};

// Reads "postgresql://user:password@host:port/dbname" (or "postgres://…"), "sqlite:PATH" or a
// plain path.
ParsedLocation ParseHistoryLocation(const std::string& text);

// The history the user configured: QUILLET_HISTORY when set, else the settings' `history` key,
// else the SQLite file history.sqlite3 in the per-user data folder.
struct ConfiguredLocation {
    std::string text;
    bool isDefault = false;  // the data folder's file, whose folder may still have to be made
};
ConfiguredLocation ConfiguredHistoryLocation(const Settings& settings,
                                             const std::string& dataFolder);

}  // namespace quillet
