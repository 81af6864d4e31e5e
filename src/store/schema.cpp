#include "store/schema.h"

#include <array>
#include <utility>

namespace quillet {

namespace {

// Outcomes and kinds are stored as words, so that the file reads plainly and a reordered enum
// cannot change what old rows mean.
const std::array<Migration, 3> kMigrations = {{
    {1,
     {
         "CREATE TABLE pairs ("
         " id INTEGER PRIMARY KEY,"
         " keyword TEXT NOT NULL,"
         " item_id TEXT NOT NULL,"
         " kind TEXT NOT NULL CHECK (kind IN ('organic', 'paid')),"
         // The lowest rank of the pair's Found checks, kept by the transaction that records one.
         " best_rank INTEGER,"
         " UNIQUE (keyword, item_id, kind))",
         // The watch order is the order of the ids.
         "CREATE TABLE watches ("
         " id INTEGER PRIMARY KEY,"
         " pair_id INTEGER NOT NULL UNIQUE REFERENCES pairs (id))",
         "CREATE TABLE checks ("
         " id INTEGER PRIMARY KEY,"
         " pair_id INTEGER NOT NULL REFERENCES pairs (id),"
         " checked_at INTEGER NOT NULL,"
         " outcome TEXT NOT NULL"
         "  CHECK (outcome IN ('found', 'not_found', 'incomplete', 'failed')),"
         " page INTEGER NOT NULL, position INTEGER NOT NULL, rank INTEGER NOT NULL,"
         " pages_read INTEGER NOT NULL, pages_failed INTEGER NOT NULL,"
         " title TEXT NOT NULL, price TEXT NOT NULL, sales TEXT NOT NULL)",
         "CREATE INDEX checks_by_pair ON checks (pair_id, checked_at, id)",
         // The previous day's figure skips incomplete and failed checks without reading them.
         "CREATE INDEX complete_checks_by_pair ON checks (pair_id, checked_at, id)"
         " WHERE outcome IN ('found', 'not_found')",
         "CREATE INDEX checks_by_time ON checks (checked_at, id)",
         "CREATE TABLE runs ("
         " id INTEGER PRIMARY KEY,"
         " finished_at INTEGER NOT NULL,"
         " checked INTEGER NOT NULL,"
         " unsuccessful INTEGER NOT NULL)",
         "CREATE INDEX runs_by_time ON runs (finished_at, id)",
     },
     {
         "CREATE TABLE pairs ("
         " id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
         " keyword TEXT NOT NULL,"
         " item_id TEXT NOT NULL,"
         " kind TEXT NOT NULL CHECK (kind IN ('organic', 'paid')),"
         " best_rank INTEGER,"
         " UNIQUE (keyword, item_id, kind))",
         "CREATE TABLE watches ("
         " id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
         " pair_id BIGINT NOT NULL UNIQUE REFERENCES pairs (id))",
         "CREATE TABLE checks ("
         " id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
         " pair_id BIGINT NOT NULL REFERENCES pairs (id),"
         " checked_at BIGINT NOT NULL,"
         " outcome TEXT NOT NULL"
         "  CHECK (outcome IN ('found', 'not_found', 'incomplete', 'failed')),"
         " page INTEGER NOT NULL, position INTEGER NOT NULL, rank INTEGER NOT NULL,"
         " pages_read INTEGER NOT NULL, pages_failed INTEGER NOT NULL,"
         " title TEXT NOT NULL, price TEXT NOT NULL, sales TEXT NOT NULL)",
         "CREATE INDEX checks_by_pair ON checks (pair_id, checked_at, id)",
         "CREATE INDEX complete_checks_by_pair ON checks (pair_id, checked_at, id)"
         " WHERE outcome IN ('found', 'not_found')",
         "CREATE INDEX checks_by_time ON checks (checked_at, id)",
         "CREATE TABLE runs ("
         " id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
         " finished_at BIGINT NOT NULL,"
         " checked INTEGER NOT NULL,"
         " unsuccessful INTEGER NOT NULL)",
         "CREATE INDEX runs_by_time ON runs (finished_at, id)",
     }},
    // The results kept with each check, and the shop of the item's own row. Checks recorded
    // before keep none, and their shop reads as empty.
    {2,
     {
         "ALTER TABLE checks ADD COLUMN shop TEXT NOT NULL DEFAULT ''",
         "CREATE TABLE kept_results ("
         " check_id INTEGER NOT NULL REFERENCES checks (id),"
         " rank INTEGER NOT NULL,"
         " item_id TEXT NOT NULL, title TEXT NOT NULL, shop TEXT NOT NULL,"
         " price TEXT NOT NULL, sales TEXT NOT NULL,"
         " PRIMARY KEY (check_id, rank))",
     },
     {
         "ALTER TABLE checks ADD COLUMN shop TEXT NOT NULL DEFAULT ''",
         "CREATE TABLE kept_results ("
         " check_id BIGINT NOT NULL REFERENCES checks (id),"
         " rank INTEGER NOT NULL,"
         " item_id TEXT NOT NULL, title TEXT NOT NULL, shop TEXT NOT NULL,"
         " price TEXT NOT NULL, sales TEXT NOT NULL,"
         " PRIMARY KEY (check_id, rank))",
     }},
    // The alerts raised from the checks and their delivery on each channel. A run reads the
    // day's alerts by time and those of a pair's newest checks by check; each channel's
    // undelivered ones by the partial index, which shrinks as deliveries succeed.
    {3,
     {
         "CREATE TABLE alerts ("
         " id INTEGER PRIMARY KEY,"
         " pair_id INTEGER NOT NULL REFERENCES pairs (id),"
         " check_id INTEGER NOT NULL REFERENCES checks (id),"
         " kind TEXT NOT NULL"
         "  CHECK (kind IN ('drop', 'top10', 'lost', 'overtaken', 'failing')),"
         " text TEXT NOT NULL,"
         " raised_at INTEGER NOT NULL)",
         "CREATE INDEX alerts_by_time ON alerts (raised_at, id)",
         "CREATE INDEX alerts_by_check ON alerts (check_id)",
         "CREATE TABLE alert_deliveries ("
         " alert_id INTEGER NOT NULL REFERENCES alerts (id),"
         " channel TEXT NOT NULL CHECK (channel IN ('desktop', 'robot', 'mail')),"
         " state TEXT NOT NULL CHECK (state IN ('pending', 'sent', 'failed')),"
         " reason TEXT NOT NULL,"
         " tries INTEGER NOT NULL,"
         " PRIMARY KEY (alert_id, channel))",
         "CREATE INDEX undelivered_by_channel ON alert_deliveries (channel, alert_id)"
         " WHERE state <> 'sent'",
     },
     {
         "CREATE TABLE alerts ("
         " id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
         " pair_id BIGINT NOT NULL REFERENCES pairs (id),"
         " check_id BIGINT NOT NULL REFERENCES checks (id),"
         " kind TEXT NOT NULL"
         "  CHECK (kind IN ('drop', 'top10', 'lost', 'overtaken', 'failing')),"
         " text TEXT NOT NULL,"
         " raised_at BIGINT NOT NULL)",
         "CREATE INDEX alerts_by_time ON alerts (raised_at, id)",
         "CREATE INDEX alerts_by_check ON alerts (check_id)",
         "CREATE TABLE alert_deliveries ("
         " alert_id BIGINT NOT NULL REFERENCES alerts (id),"
         " channel TEXT NOT NULL CHECK (channel IN ('desktop', 'robot', 'mail')),"
         " state TEXT NOT NULL CHECK (state IN ('pending', 'sent', 'failed')),"
         " reason TEXT NOT NULL,"
         " tries INTEGER NOT NULL,"
         " PRIMARY KEY (alert_id, channel))",
         "CREATE INDEX undelivered_by_channel ON alert_deliveries (channel, alert_id)"
         " WHERE state <> 'sent'",
     }},
}};

// Each table with the version that made it: a history is checked for the tables its version has.
constexpr std::array<std::pair<std::string_view, int>, 7> kTables = {{{"pairs", 1},
                                                                      {"watches", 1},
                                                                      {"checks", 1},
                                                                      {"runs", 1},
                                                                      {"kept_results", 2},
                                                                      {"alerts", 3},
                                                                      {"alert_deliveries", 3}}};

}  // namespace

std::span<const Migration> Migrations() {
    return kMigrations;
}

std::vector<std::string_view> SchemaTables(int version) {
    std::vector<std::string_view> tables;
    for (const auto& [name, since] : kTables) {
        if (since <= version) {
            tables.push_back(name);
        }
    }
    return tables;
}

}  // namespace quillet
