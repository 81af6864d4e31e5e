#include "store_backends.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <tuple>

namespace quillet {

namespace fs = std::filesystem;

namespace {

std::atomic<int> counter{0};

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

auto fields(const CheckRecord& c) {
    return std::tie(c.pair.keyword, c.pair.itemId, c.pair.kind, c.checkedAt, c.outcome, c.page,
                    c.position, c.rank, c.pagesRead, c.pagesFailed, c.title, c.price, c.sales);
}

class SqliteBackend : public Backend {
public:
    std::string freshLocation() override {
        return folder_.file("history-" + std::to_string(++counter) + ".sqlite3");
    }
    void setSchemaVersion(const std::string& location, int version) override {
        RawSql(location).exec("PRAGMA user_version = " + std::to_string(version));
    }
    int schemaVersion(const std::string& location) override {
        return RawSql(location).exec("PRAGMA user_version").toInt();
    }

private:
    TempFolder folder_;
};

// Each test gets a database of its own on the server, dropped afterwards.
class PostgresqlBackend : public Backend {
public:
    PostgresqlBackend() {
        for (const char* name : {"PGHOST", "PGPORT", "PGUSER", "PGDATABASE"}) {
            if (environment(name).empty()) {
                ADD_FAILURE() << name
                              << " is not set: the PostgreSQL cases run under pg_virtualenv, "
                                 "which starts a throwaway server";
                return;
            }
        }
        server_ = true;
    }
    ~PostgresqlBackend() override {
        if (databases_.empty()) {
            return;
        }
        RawSql admin(address(environment("PGDATABASE")));
        for (const std::string& database : databases_) {
            admin.exec("DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
        }
    }
    std::string freshLocation() override {
        if (!server_) {
            return "";
        }
        const std::string database =
            "quillet_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
        RawSql admin(address(environment("PGDATABASE")));
        if (!admin.ok()) {
            ADD_FAILURE() << "cannot reach the PostgreSQL server: " << admin.error();
            return "";
        }
        admin.exec("CREATE DATABASE " + database);
        databases_.push_back(database);
        return address(database);
    }
    void setSchemaVersion(const std::string& location, int version) override {
        RawSql(location).exec("UPDATE schema_version SET version = " + std::to_string(version));
    }
    int schemaVersion(const std::string& location) override {
        return RawSql(location).exec("SELECT version FROM schema_version").toInt();
    }

private:
    static std::string address(const std::string& database) {
        QUrl url;
        url.setScheme(QStringLiteral("postgresql"));
        url.setUserName(QString::fromStdString(environment("PGUSER")));
        url.setPassword(QString::fromStdString(environment("PGPASSWORD")));
        url.setHost(QString::fromStdString(environment("PGHOST")));
        url.setPort(std::stoi(environment("PGPORT")));
        url.setPath(QStringLiteral("/") + QString::fromStdString(database));
        return url.toString(QUrl::FullyEncoded).toStdString();
    }

    bool server_ = false;
    std::vector<std::string> databases_;
};

}  // namespace

RawSql::RawSql(const std::string& location) : name_(QStringLiteral("raw-%1").arg(++counter)) {
    const QUrl url(QString::fromStdString(location));
    if (url.scheme() == QLatin1String("postgresql")) {
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
        db_.setHostName(url.host());
        db_.setPort(url.port(5432));
        db_.setUserName(url.userName(QUrl::FullyDecoded));
        db_.setPassword(url.password(QUrl::FullyDecoded));
        db_.setDatabaseName(url.path().mid(1));
    } else {
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db_.setDatabaseName(QString::fromStdString(location));
    }
    if (!db_.open()) {
        error_ = db_.lastError().text().toStdString();
    }
}

RawSql::~RawSql() {
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

QVariant RawSql::exec(const std::string& sql) {
    QSqlQuery query(db_);
    if (!query.exec(QString::fromStdString(sql))) {
        ADD_FAILURE() << sql << ": " << query.lastError().text().toStdString();
        return {};
    }
    return query.next() ? query.value(0) : QVariant();
}

std::unique_ptr<Backend> MakeBackend(Engine engine) {
    if (engine == Engine::Sqlite) {
        return std::make_unique<SqliteBackend>();
    }
    return std::make_unique<PostgresqlBackend>();
}

TempFolder::TempFolder()
    : path_(fs::temp_directory_path() /
            ("quillet-store-" + std::to_string(::getpid()) + "-" + std::to_string(++counter))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void PrintTo(const RankPair& pair, std::ostream* out) {
    *out << '(' << pair.keyword << ", " << pair.itemId << ", "
         << (pair.kind == RankKind::Paid ? "paid" : "organic") << ')';
}

void PrintTo(const CheckRecord& c, std::ostream* out) {
    PrintTo(c.pair, out);
    *out << " at " << c.checkedAt << " outcome " << static_cast<int>(c.outcome) << " page "
         << c.page << " position " << c.position << " rank " << c.rank << " pages " << c.pagesRead
         << '/' << c.pagesFailed << " [" << c.title << "] [" << c.price << "] [" << c.sales << ']';
}

void ExpectChecks(const std::vector<CheckRecord>& got, const std::vector<CheckRecord>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        if (fields(got[i]) != fields(want[i])) {
            std::ostringstream gotText, wantText;
            PrintTo(got[i], &gotText);
            PrintTo(want[i], &wantText);
            ADD_FAILURE() << "check " << i << "\n got:  " << gotText.str()
                          << "\n want: " << wantText.str();
        }
    }
}

}  // namespace quillet
