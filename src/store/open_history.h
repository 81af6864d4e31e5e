#pragma once
// Opening the rank history the user configured.

#include <memory>
#include <string>

#include "alert/alert.h"
#include "track/history.h"

namespace quillet {

class Settings;

// What the window shows before the reason when the history cannot be opened.
inline constexpr char kHistoryOpenFailed[] = "历史数据库无法打开：";

struct OpenedHistory {
    std::unique_ptr<HistoryStore> store;  // null when it could not be opened
    std::string error;                    // the reason then; never holds a password
    AlertStore* alerts = nullptr;         // the same history's alerts, owned by store
};

// Opens the history the user configured: QUILLET_HISTORY (environment) when set, else the
// `history` key of the settings, else the SQLite file history.sqlite3 in the per-user data
// folder (made 0700 when missing).
OpenedHistory OpenHistoryStore(const Settings& settings, const std::string& dataFolder);
// Opens the history at "postgresql://user:password@host:port/dbname" (a PostgreSQL server),
// "sqlite:PATH" or a plain path (an SQLite file, made when missing).
OpenedHistory OpenHistoryStore(const std::string& location);

}  // namespace quillet
