#pragma once
// The history's tables, one migration per schema version. A file or server at version N gets
// the migrations N+1 … kSchemaVersion, each in the transaction that also records its version.

#include <span>
#include <string_view>
#include <vector>

#include "store/location.h"

namespace quillet {

inline constexpr int kSchemaVersion = 3;

struct Migration {
    int version;  // the version the statements lead to
    std::vector<std::string_view> sqlite;
    std::vector<std::string_view> postgresql;

    const std::vector<std::string_view>& statements(HistoryEngine engine) const {
        return engine == HistoryEngine::Sqlite ? sqlite : postgresql;
    }
};

// In version order, the last one leading to kSchemaVersion.
std::span<const Migration> Migrations();

// The tables a history at this schema version has; opening reads each once, so a damaged file
// fails there before anything is written to it.
std::vector<std::string_view> SchemaTables(int version);

}  // namespace quillet
