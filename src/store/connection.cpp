#include "store/connection.h"

#include <QSqlError>
#include <atomic>
#include <filesystem>
#include <system_error>

#include "store/schema.h"

namespace quillet {

namespace {

// Qt SQL keeps connections in one process-wide table by name.
std::atomic<unsigned> connectionCount{0};

// How long a writer waits for another (a window and a timer's run writing at once).
constexpr int kBusyTimeoutMs = 5000;
// SQLite's page cache per connection, in KiB, filled only as pages are read: an alert run over
// ten thousand pairs of a history of a million checks reads some 70 MB of it.
constexpr int kCacheKib = 128 * 1024;
// Serialises the first opens of one PostgreSQL database, so that one migrates and the others
// see its result. Any constant of our own will do.
constexpr long long kMigrationLock = 0x7175696c6c6574;  // "quillet"

QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QString SqlText(const std::string& text) {
    if (text.empty()) {
        return QStringLiteral("");
    }
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

Connection::Connection(HistoryLocation location)
    : location_(std::move(location)),
      name_(QStringLiteral("quillet-history-%1").arg(connectionCount.fetch_add(1) + 1)) {}

Connection::~Connection() {
    statements_.clear();
    if (db_.isValid()) {
        db_.close();
    }
    // removeDatabase wants no handle of the connection left.
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

std::string Connection::errorText(const QSqlError& error) const {
    std::string text = error.text().trimmed().toStdString();
    if (!location_.password.empty()) {
        for (size_t at = text.find(location_.password); at != std::string::npos;
             at = text.find(location_.password, at)) {
            text.replace(at, location_.password.size(), "***");
        }
    }
    return text.empty() ? "unknown database error" : text;
}

QSqlQuery* Connection::prepared(std::string_view sql, std::string& error) {
    auto found = statements_.find(sql);
    if (found != statements_.end()) {
        return found->second.get();
    }
    auto query = std::make_unique<QSqlQuery>(db_);
    query->setForwardOnly(true);
    if (!query->prepare(fromView(sql))) {
        error = errorText(query->lastError());
        return nullptr;
    }
    return statements_.emplace(sql, std::move(query)).first->second.get();
}

bool Connection::run(QSqlQuery& query, std::initializer_list<QVariant> values, std::string& error) {
    int index = 0;
    for (const QVariant& value : values) {
        query.bindValue(index++, value);
    }
    if (!query.exec()) {
        error = errorText(query.lastError());
        query.finish();
        return false;
    }
    return true;
}

bool Connection::exec(QSqlQuery& query, std::string_view sql, std::string& error) {
    query.setForwardOnly(true);
    if (!query.exec(fromView(sql))) {
        error = errorText(query.lastError());
        return false;
    }
    return true;
}

bool Connection::exec(std::string_view sql, std::string& error) {
    QSqlQuery query(db_);
    return exec(query, sql, error);
}

bool Connection::scalar(std::string_view sql, QVariant& value, std::string& error) {
    QSqlQuery query(db_);
    if (!exec(query, sql, error)) {
        return false;
    }
    if (!query.next()) {
        error = "no answer to " + std::string(sql);
        return false;
    }
    value = query.value(0);
    return true;
}

bool Connection::begin(std::string& error) {
    return exec(location_.engine == HistoryEngine::Sqlite ? "BEGIN IMMEDIATE" : "BEGIN", error);
}

bool Connection::beginRead(std::string& error) {
    // PostgreSQL's default isolation takes a new snapshot for each statement.
    return exec(location_.engine == HistoryEngine::Sqlite
                    ? "BEGIN"
                    : "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY",
                error);
}

bool Connection::commit(std::string& error) {
    return exec("COMMIT", error);
}

void Connection::rollback() {
    std::string ignored;
    exec("ROLLBACK", ignored);
}

std::string Connection::open() {
    return location_.engine == HistoryEngine::Sqlite ? openSqlite() : openPostgresql();
}

std::string Connection::newerSchema(int version) const {
    return "the history at " + location_.shown() + " has schema version " +
           std::to_string(version) + ", newer than this program's " +
           std::to_string(kSchemaVersion) + "; it was written by a newer Quillet";
}

std::string Connection::checkTables(int version) {
    for (std::string_view table : SchemaTables(version)) {
        std::string error;
        if (!exec("SELECT * FROM " + std::string(table) + " LIMIT 1", error)) {
            return "the history at " + location_.shown() + " is damaged: " + error;
        }
    }
    return {};
}

std::string Connection::openSqlite() {
    const std::string& path = location_.path;
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    if (!db_.isValid()) {
        return "the SQLite driver of Qt SQL is not installed";
    }
    db_.setDatabaseName(SqlText(path));
    db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    if (!db_.open()) {
        return path + ": " + errorText(db_.lastError());
    }

    // Everything up to the journal mode only reads: a file that fails here stays as it was.
    const std::string unusable = path + " is not a usable history database: ";
    QVariant value;
    std::string error;
    if (!scalar("PRAGMA user_version", value, error)) {
        return unusable + error;
    }
    const int version = value.toInt();
    if (version > kSchemaVersion) {
        return newerSchema(version);
    }
    if (!scalar("PRAGMA page_size", value, error)) {
        return unusable + error;
    }
    // SQLite writes whole pages; a file cut elsewhere has lost part of one.
    std::error_code sizeError;
    const auto size = std::filesystem::file_size(path, sizeError);
    if (!sizeError && value.toLongLong() > 0 && size % value.toULongLong() != 0) {
        return unusable + "its size is not a whole number of pages";
    }
    if (!scalar("SELECT count(*) FROM sqlite_master", value, error)) {
        return unusable + error;
    }
    if (version >= 1) {
        if (std::string damaged = checkTables(version); !damaged.empty()) {
            return damaged;
        }
    }

    if (!scalar("PRAGMA journal_mode = WAL", value, error)) {
        return unusable + error;
    }
    if (value.toString().compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0) {
        return path + ": the database cannot use a write-ahead log (journal mode " +
               value.toString().toStdString() + ")";
    }
    // With WAL, NORMAL loses no committed check on a crash of the program, only on power loss.
    // An alert run reads pages of every watched pair's newest checks: SQLite's default cache of
    // 2 MB would read them from the file again on each of its statements.
    if (!exec("PRAGMA synchronous = NORMAL", error) || !exec("PRAGMA foreign_keys = ON", error) ||
        !exec("PRAGMA cache_size = -" + std::to_string(kCacheKib), error)) {
        return path + ": " + error;
    }
    return version < kSchemaVersion ? migrateSqlite() : std::string();
}

std::string Connection::migrateSqlite() {
    std::string error;
    if (!begin(error)) {
        return location_.path + ": " + error;
    }
    // Another program may have upgraded the file since it was first read.
    QVariant value;
    if (!scalar("PRAGMA user_version", value, error)) {
        rollback();
        return location_.path + ": " + error;
    }
    const int version = value.toInt();
    if (version > kSchemaVersion) {
        rollback();
        return newerSchema(version);
    }
    for (const Migration& migration : Migrations()) {
        if (migration.version <= version) {
            continue;
        }
        for (std::string_view statement : migration.sqlite) {
            if (!exec(statement, error)) {
                rollback();
                return location_.path + ": upgrading the history failed: " + error;
            }
        }
        // The version is part of the file's header, written by this same transaction.
        if (!exec("PRAGMA user_version = " + std::to_string(migration.version), error)) {
            rollback();
            return location_.path + ": " + error;
        }
    }
    if (!commit(error)) {
        rollback();
        return location_.path + ": " + error;
    }
    return {};
}

std::string Connection::openPostgresql() {
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
    if (!db_.isValid()) {
        return "the PostgreSQL driver of Qt SQL is not installed";
    }
    db_.setHostName(SqlText(location_.host));
    db_.setPort(location_.port);
    db_.setDatabaseName(SqlText(location_.database));
    db_.setUserName(SqlText(location_.user));
    db_.setPassword(SqlText(location_.password));
    db_.setConnectOptions(QStringLiteral("connect_timeout=10"));
    if (!db_.open()) {
        return location_.shown() + ": " + errorText(db_.lastError());
    }
    std::string error;
    // Notices (an index that exists already) are not worth a line on the console. Commits keep
    // the server's default and wait for its disk: a check reported as recorded survives a crash
    // of the server too.
    if (!exec("SET client_min_messages TO warning", error)) {
        return location_.shown() + ": " + error;
    }
    return migratePostgresql();
}

std::string Connection::migratePostgresql() {
    const std::string shown = location_.shown();
    std::string error;
    auto fail = [&](const std::string& reason) {
        rollback();
        return reason;
    };
    if (!begin(error)) {
        return shown + ": " + error;
    }
    QVariant value;
    if (!scalar("SELECT pg_advisory_xact_lock(" + std::to_string(kMigrationLock) + ")", value,
                error) ||
        !scalar("SELECT to_regclass('schema_version') IS NOT NULL", value, error)) {
        return fail(shown + ": " + error);
    }
    int version = 0;
    if (value.toBool()) {
        if (!scalar("SELECT version FROM schema_version", value, error)) {
            return fail(shown + " is not a usable history database: " + error);
        }
        version = value.toInt();
    }
    if (version > kSchemaVersion) {
        return fail(newerSchema(version));
    }
    if (version >= 1) {
        if (std::string damaged = checkTables(version); !damaged.empty()) {
            return fail(damaged);
        }
    } else if (!exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)",
                     error) ||
               !exec("DELETE FROM schema_version", error) ||
               !exec("INSERT INTO schema_version (version) VALUES (0)", error)) {
        return fail(shown + ": " + error);
    }
    for (const Migration& migration : Migrations()) {
        if (migration.version <= version) {
            continue;
        }
        for (std::string_view statement : migration.postgresql) {
            if (!exec(statement, error)) {
                return fail(shown + ": upgrading the history failed: " + error);
            }
        }
        if (!exec("UPDATE schema_version SET version = " + std::to_string(migration.version),
                  error)) {
            return fail(shown + ": " + error);
        }
    }
    if (!commit(error)) {
        return fail(shown + ": " + error);
    }
    return {};
}

}  // namespace quillet
