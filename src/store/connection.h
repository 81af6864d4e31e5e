#pragma once
// One Qt SQL connection to the history, used only on the thread that made it.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "store/location.h"

class QSqlError;

namespace quillet {

class Connection {
public:
    explicit Connection(HistoryLocation location);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Connects and brings the schema to this program's version; the reason when it cannot.
    std::string open();

    HistoryEngine engine() const { return location_.engine; }

    // The statement, prepared once per connection; null (and error set) when it cannot be.
    // The text must outlive the connection (the cache keys on it).
    QSqlQuery* prepared(std::string_view sql, std::string& error);
    // Runs a prepared statement with these values bound in order.
    bool run(QSqlQuery& query, std::initializer_list<QVariant> values, std::string& error);
    // Runs one statement without preparing it; the query holds its rows.
    bool exec(QSqlQuery& query, std::string_view sql, std::string& error);
    bool exec(std::string_view sql, std::string& error);

    // A write transaction: on SQLite it takes the write lock at once (waiting out the busy
    // timeout), so that two writers never deadlock upgrading a read lock.
    bool begin(std::string& error);
    // A read transaction: its statements all see one state of the history, and it takes no
    // write lock.
    bool beginRead(std::string& error);
    bool commit(std::string& error);
    void rollback();

    // The engine's reason, with the password taken out should the engine ever quote it.
    std::string errorText(const QSqlError& error) const;

private:
    std::string openSqlite();
    std::string openPostgresql();
    std::string checkTables(int version);
    std::string migrateSqlite();
    std::string migratePostgresql();
    std::string newerSchema(int version) const;
    bool scalar(std::string_view sql, QVariant& value, std::string& error);

    HistoryLocation location_;
    QString name_;
    QSqlDatabase db_;
    std::unordered_map<std::string_view, std::unique_ptr<QSqlQuery>> statements_;
};

// Text for binding: never a null QString, which Qt SQL would bind as NULL.
QString SqlText(const std::string& text);

}  // namespace quillet
