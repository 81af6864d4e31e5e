#pragma once
// The two engines the store cases run against: an SQLite file in a temporary folder and a
// database on the PostgreSQL server that pg_virtualenv started for the test.

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "track/history.h"

namespace quillet {

// A connection of the test's own, for what the store itself never does (changing the schema
// version behind its back, reading its pragmas).
class RawSql {
public:
    // An SQLite file path, or a postgresql:// address.
    explicit RawSql(const std::string& location);
    ~RawSql();
    RawSql(const RawSql&) = delete;
    RawSql& operator=(const RawSql&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // Runs a statement; the first column of its first row (invalid when it has none). A failure
    // fails the test.
    QVariant exec(const std::string& sql);

private:
    QString name_;
    QSqlDatabase db_;
    std::string error_;
};

class Backend {
public:
    virtual ~Backend() = default;
    // A new, empty location for one test; a failure fails the test (and gives "").
    virtual std::string freshLocation() = 0;
    // Writes this schema version into the history at the location, as a newer program would.
    virtual void setSchemaVersion(const std::string& location, int version) = 0;
    virtual int schemaVersion(const std::string& location) = 0;
};

enum class Engine { Sqlite, Postgresql };
std::unique_ptr<Backend> MakeBackend(Engine engine);

// A folder of its own under the temporary folder, removed when the value goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);

// Readable failures.
void PrintTo(const RankPair& pair, std::ostream* out);
void PrintTo(const CheckRecord& check, std::ostream* out);
// Every field of the checks, in order; a difference fails the test and names the check.
void ExpectChecks(const std::vector<CheckRecord>& got, const std::vector<CheckRecord>& want);

}  // namespace quillet
