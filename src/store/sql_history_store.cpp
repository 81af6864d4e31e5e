#include "store/sql_history_store.h"

#include <QSqlError>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <unordered_map>

#include "alert/alert_rules.h"
#include "store/connection.h"
#include "track/track_rules.h"

namespace quillet {

// The thread that owns the store's connection. Calls queue up and run one at a time; the
// connection is made, used and removed on this thread only.
class SqlHistoryStore::Worker {
public:
    explicit Worker(HistoryLocation location) : location_(std::move(location)) {
        thread_ = std::thread([this] { loop(); });
    }

    ~Worker() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Runs work(connection) on the worker thread and gives its result.
    template <class T>
    Stored<T> call(const std::function<Stored<T>(Connection&)>& work) {
        Stored<T> result;
        bool done = false;
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back([&] {
                Stored<T> value;
                try {
                    value = work(*connection_);
                } catch (const std::exception& e) {
                    value.error = e.what();
                }
                std::lock_guard doneLock(mutex_);
                result = std::move(value);
                done = true;
                finished_.notify_all();
            });
        }
        wake_.notify_one();
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [&] { return done; });
        return result;
    }

private:
    void loop() {
        connection_ = std::make_unique<Connection>(location_);
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
                if (tasks_.empty()) {
                    break;
                }
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
        connection_.reset();
    }

    const HistoryLocation location_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::unique_ptr<Connection> connection_;  // the worker thread's alone
    std::thread thread_;
};

namespace {

const char* kindWord(RankKind kind) {
    return kind == RankKind::Paid ? "paid" : "organic";
}

RankKind kindOf(const QString& word) {
    return word == QLatin1String("paid") ? RankKind::Paid : RankKind::Organic;
}

// The stored word back as the outcome; a word of no outcome reads as a failed check.
CheckOutcome outcomeOf(const QString& word) {
    if (word == QLatin1String("found")) {
        return CheckOutcome::Found;
    }
    if (word == QLatin1String("not_found")) {
        return CheckOutcome::NotFound;
    }
    if (word == QLatin1String("incomplete")) {
        return CheckOutcome::Incomplete;
    }
    return CheckOutcome::Failed;
}

std::string textOf(const QVariant& value) {
    return value.toString().toStdString();
}

// A column read as its bytes (see Dialect::bytes).
std::string bytesOf(const QVariant& value) {
    const QByteArray bytes = value.toByteArray();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The columns of check `c` after its pair, in the order readCheck takes them.
std::string checkColumns(const std::string& c) {
    std::string columns;
    for (const char* name : {"checked_at", "outcome", "page", "position", "rank", "pages_read",
                             "pages_failed", "title", "price", "sales", "shop"}) {
        columns += (columns.empty() ? "" : ", ") + c + "." + name;
    }
    return columns;
}
constexpr int kCheckColumns = 11;

// Reads the check columns starting at `first`; false when they are NULL (no such check).
bool readCheck(const QSqlQuery& query, int first, CheckRecord& check) {
    if (query.isNull(first)) {
        return false;
    }
    check.checkedAt = query.value(first).toLongLong();
    check.outcome = outcomeOf(query.value(first + 1).toString());
    check.page = query.value(first + 2).toInt();
    check.position = query.value(first + 3).toInt();
    check.rank = query.value(first + 4).toInt();
    check.pagesRead = query.value(first + 5).toInt();
    check.pagesFailed = query.value(first + 6).toInt();
    check.title = textOf(query.value(first + 7));
    check.price = textOf(query.value(first + 8));
    check.sales = textOf(query.value(first + 9));
    check.shop = textOf(query.value(first + 10));
    return true;
}

// Ends a read; an error met while stepping through the rows spoils the whole answer.
template <class T>
void endRead(Connection& connection, QSqlQuery& query, Stored<T>& result) {
    if (query.lastError().isValid()) {
        result.error = connection.errorText(query.lastError());
        result.value = T{};
    }
    query.finish();
}

RankPair readPair(const QSqlQuery& query, int first) {
    return {textOf(query.value(first)), textOf(query.value(first + 1)),
            kindOf(query.value(first + 2).toString())};
}

constexpr std::string_view kFindPair =
    "SELECT id FROM pairs WHERE keyword = ? AND item_id = ? AND kind = ?";
constexpr std::string_view kInsertPair =
    "INSERT INTO pairs (keyword, item_id, kind) VALUES (?, ?, ?) ON CONFLICT DO NOTHING "
    "RETURNING id";
constexpr std::string_view kAddWatch =
    "INSERT INTO watches (pair_id) VALUES (?) ON CONFLICT DO NOTHING";
constexpr std::string_view kRemoveWatch =
    "DELETE FROM watches WHERE pair_id IN "
    "(SELECT id FROM pairs WHERE keyword = ? AND item_id = ? AND kind = ?)";
constexpr std::string_view kWatches =
    "SELECT p.keyword, p.item_id, p.kind FROM watches w JOIN pairs p ON p.id = w.pair_id "
    "ORDER BY w.id";
constexpr std::string_view kInsertCheck =
    "INSERT INTO checks (pair_id, checked_at, outcome, page, position, rank, pages_read, "
    "pages_failed, title, price, sales, shop) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
    "RETURNING id";
constexpr std::string_view kInsertKept =
    "INSERT INTO kept_results (check_id, rank, item_id, title, shop, price, sales) "
    "VALUES (?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kKeptOfCheck =
    "SELECT rank, item_id, title, shop, price, sales FROM kept_results WHERE check_id = ? "
    "ORDER BY rank";
constexpr std::string_view kLowerBest =
    "UPDATE pairs SET best_rank = ? WHERE id = ? AND (best_rank IS NULL OR best_rank > ?)";
// Statements are kept prepared under their text, so these live as long as the program.
const std::string kChecksOfPair =
    "SELECT " + checkColumns("c") +
    " FROM checks c WHERE c.pair_id ="
    " (SELECT id FROM pairs WHERE keyword = ? AND item_id = ? AND kind = ?)"
    " AND c.checked_at >= ? ORDER BY c.checked_at, c.id";
const std::string kAllChecks = "SELECT p.keyword, p.item_id, p.kind, " + checkColumns("c") +
                               " FROM checks c JOIN pairs p ON p.id = c.pair_id"
                               " WHERE c.checked_at >= ? ORDER BY c.checked_at, c.id";
// One statement for the whole watch list: each figure is an index probe per pair.
const std::string kFigures = "SELECT p.keyword, p.item_id, p.kind, p.best_rank, " +
                             checkColumns("l") + ", " + checkColumns("d") +
                             " FROM watches w JOIN pairs p ON p.id = w.pair_id"
                             " LEFT JOIN checks l ON l.id ="
                             " (SELECT c.id FROM checks c WHERE c.pair_id = p.id"
                             " ORDER BY c.checked_at DESC, c.id DESC LIMIT 1)"
                             " LEFT JOIN checks d ON d.id ="
                             " (SELECT c.id FROM checks c WHERE c.pair_id = p.id"
                             " AND c.outcome IN ('found', 'not_found') AND c.checked_at < ?"
                             " ORDER BY c.checked_at DESC, c.id DESC LIMIT 1)"
                             " ORDER BY w.id";
const std::string kNewestInDay =
    "SELECT c.id, " + checkColumns("c") +
    " FROM checks c WHERE c.pair_id ="
    " (SELECT id FROM pairs WHERE keyword = ? AND item_id = ? AND kind = ?)"
    " AND c.checked_at >= ? AND c.checked_at < ? ORDER BY c.checked_at DESC, c.id DESC LIMIT 1";
// The same order as the newest: a check made in the same second but recorded earlier is before.
const std::string kCompleteBefore =
    "SELECT c.id, " + checkColumns("c") +
    " FROM checks c WHERE c.pair_id = (SELECT pair_id FROM checks WHERE id = ?)"
    " AND c.outcome IN ('found', 'not_found')"
    " AND (c.checked_at < ? OR (c.checked_at = ? AND c.id < ?))"
    " ORDER BY c.checked_at DESC, c.id DESC LIMIT 1";
constexpr std::string_view kRecordRun =
    "INSERT INTO runs (finished_at, checked, unsuccessful) VALUES (?, ?, ?)";
constexpr std::string_view kLastRun =
    "SELECT finished_at, checked, unsuccessful FROM runs ORDER BY finished_at DESC, id DESC "
    "LIMIT 1";

std::tuple<QVariant, QVariant, QVariant> pairValues(const RankPair& pair) {
    return {SqlText(pair.keyword), SqlText(pair.itemId), QString::fromLatin1(kindWord(pair.kind))};
}

// The pair's id, made when the pair is new. Inside a transaction.
Stored<qlonglong> pairId(Connection& connection, const RankPair& pair) {
    Stored<qlonglong> id;
    auto [keyword, item, kind] = pairValues(pair);
    // Looked up first, then inserted, then looked up again: another writer may have inserted it
    // in between, which the insert then leaves alone.
    for (std::string_view sql : {kFindPair, kInsertPair, kFindPair}) {
        QSqlQuery* query = connection.prepared(sql, id.error);
        if (!query || !connection.run(*query, {keyword, item, kind}, id.error)) {
            return id;
        }
        const bool found = query->next();
        if (found) {
            id.value = query->value(0).toLongLong();
        }
        query->finish();
        if (found) {
            return id;
        }
    }
    id.error = "the pair could not be stored";
    return id;
}

// Runs body inside one transaction; rolls back when it fails.
template <class T>
Stored<T> transaction(Connection& connection, const std::function<Stored<T>()>& body) {
    Stored<T> result;
    if (!connection.begin(result.error)) {
        return result;
    }
    result = body();
    if (result.ok() && !connection.commit(result.error)) {
        connection.rollback();
    } else if (!result.ok()) {
        connection.rollback();
    }
    if (!result.ok()) {
        result.value = T{};  // nothing of it was kept
    }
    return result;
}

// Runs body inside one read transaction, so that its statements see one state of the history.
template <class T>
Stored<T> readTransaction(Connection& connection, const std::function<Stored<T>()>& body) {
    Stored<T> result;
    if (!connection.beginRead(result.error)) {
        return result;
    }
    result = body();
    std::string error;
    if (!connection.commit(error)) {
        connection.rollback();
        if (result.ok()) {
            result.error = error;
            result.value = T{};
        }
    }
    return result;
}

// The check and its kept results, in the caller's transaction.
std::string insertCheck(Connection& connection, qlonglong pair, const CheckRecord& check) {
    std::string error;
    QSqlQuery* insert = connection.prepared(kInsertCheck, error);
    if (!insert || !connection.run(*insert,
                                   {pair, static_cast<qlonglong>(check.checkedAt),
                                    QString::fromStdString(OutcomeWord(check.outcome)), check.page,
                                    check.position, check.rank, check.pagesRead, check.pagesFailed,
                                    SqlText(check.title), SqlText(check.price),
                                    SqlText(check.sales), SqlText(check.shop)},
                                   error)) {
        return error;
    }
    if (!insert->next()) {
        insert->finish();
        return "the check could not be stored";
    }
    const qlonglong id = insert->value(0).toLongLong();
    insert->finish();
    for (const KeptResult& r : check.kept) {
        QSqlQuery* kept = connection.prepared(kInsertKept, error);
        if (!kept || !connection.run(*kept,
                                     {id, r.rank, SqlText(r.itemId), SqlText(r.title),
                                      SqlText(r.shop), SqlText(r.price), SqlText(r.sales)},
                                     error)) {
            return error;
        }
        kept->finish();
    }
    return {};
}

// The check that `sql` finds (its id first, then the check columns) with its kept results.
Stored<std::optional<CheckRecord>> readKeptCheck(Connection& connection, std::string_view sql,
                                                 std::initializer_list<QVariant> values,
                                                 const RankPair& pair, qlonglong& id) {
    Stored<std::optional<CheckRecord>> result;
    QSqlQuery* query = connection.prepared(sql, result.error);
    if (!query || !connection.run(*query, values, result.error)) {
        return result;
    }
    if (query->next()) {
        CheckRecord check;
        check.pair = pair;
        id = query->value(0).toLongLong();
        readCheck(*query, 1, check);
        result.value = std::move(check);
    }
    endRead(connection, *query, result);
    if (!result.ok() || !result.value) {
        return result;
    }
    QSqlQuery* kept = connection.prepared(kKeptOfCheck, result.error);
    if (!kept || !connection.run(*kept, {id}, result.error)) {
        result.value.reset();
        return result;
    }
    while (kept->next()) {
        result.value->kept.push_back({kept->value(0).toInt(), textOf(kept->value(1)),
                                      textOf(kept->value(2)), textOf(kept->value(3)),
                                      textOf(kept->value(4)), textOf(kept->value(5))});
    }
    endRead(connection, *kept, result);
    return result;
}

std::string lowerBest(Connection& connection, qlonglong pair, int rank) {
    std::string error;
    QSqlQuery* update = connection.prepared(kLowerBest, error);
    if (!update || !connection.run(*update, {rank, pair, rank}, error)) {
        return error;
    }
    update->finish();
    return {};
}

Stored<bool> recordChecks(Connection& connection, const std::vector<CheckRecord>& checks) {
    return transaction<bool>(connection, [&] {
        Stored<bool> done;
        // Pairs and their best rank of this batch; the best is written once per pair.
        std::map<std::tuple<std::string, std::string, RankKind>, std::pair<qlonglong, int>> pairs;
        for (const CheckRecord& check : checks) {
            const auto key =
                std::make_tuple(check.pair.keyword, check.pair.itemId, check.pair.kind);
            auto found = pairs.find(key);
            if (found == pairs.end()) {
                Stored<qlonglong> id = pairId(connection, check.pair);
                if (!id.ok()) {
                    done.error = id.error;
                    return done;
                }
                found = pairs.emplace(key, std::make_pair(id.value, 0)).first;
            }
            auto& [id, best] = found->second;
            if (done.error = insertCheck(connection, id, check); !done.ok()) {
                return done;
            }
            if (check.outcome == CheckOutcome::Found && (best == 0 || check.rank < best)) {
                best = check.rank;
            }
        }
        for (const auto& [key, idAndBest] : pairs) {
            if (idAndBest.second != 0) {
                if (done.error = lowerBest(connection, idAndBest.first, idAndBest.second);
                    !done.ok()) {
                    return done;
                }
            }
        }
        done.value = true;
        return done;
    });
}

Stored<std::vector<CheckRecord>> readChecks(Connection& connection, std::string_view sql,
                                            std::initializer_list<QVariant> values,
                                            const RankPair* pair) {
    Stored<std::vector<CheckRecord>> result;
    QSqlQuery* query = connection.prepared(sql, result.error);
    if (!query || !connection.run(*query, values, result.error)) {
        return result;
    }
    const int first = pair ? 0 : 3;
    while (query->next()) {
        CheckRecord& check = result.value.emplace_back();
        check.pair = pair ? *pair : readPair(*query, 0);
        readCheck(*query, first, check);
    }
    endRead(connection, *query, result);
    return result;
}

// The checks each watched pair's alerts are judged on, by id: its newest and second newest
// complete check and its newest check of any outcome. Each is one probe of an index per pair;
// MATERIALIZED makes each probe run once, however often the query names its column.
std::string checkProbe(bool complete, const std::string& pair, int offset) {
    std::string probe = "(SELECT c.id FROM checks c WHERE c.pair_id = " + pair;
    if (complete) {
        probe += " AND c.outcome IN ('found', 'not_found')";
    }
    probe += " ORDER BY c.checked_at DESC, c.id DESC LIMIT 1 OFFSET ";
    probe += std::to_string(offset);
    probe += ")";
    return probe;
}
// The check before an unfinished one, probed only then: the rules look no further back than
// the first complete check.
std::string unfinishedThen(const std::string& check, int offset) {
    return "CASE WHEN " + check + ".outcome IN ('incomplete', 'failed') THEN " +
           checkProbe(false, "j.pair", offset) + " END";
}
// Every watched pair, in watch order, with what the rules read of its judged checks: the
// complete ones' outcome and rank, and the outcome and page counts of the last ones.
const std::string kAlertChecks =
    "WITH judged AS MATERIALIZED (SELECT w.id AS watch, w.pair_id AS pair, " +
    checkProbe(true, "w.pair_id", 0) + " AS newest, " + checkProbe(true, "w.pair_id", 1) +
    " AS previous, " + checkProbe(false, "w.pair_id", 0) +
    " AS last0 FROM watches w)"
    " SELECT p.keyword, p.item_id, p.kind, j.pair, j.newest, j.previous, j.last0,"
    " n.outcome, n.rank, v.outcome, v.rank,"
    " l0.outcome, l0.pages_read, l0.pages_failed, l1.outcome, l1.pages_read, l1.pages_failed,"
    " l2.outcome, l2.pages_read, l2.pages_failed"
    " FROM judged j JOIN pairs p ON p.id = j.pair"
    " LEFT JOIN checks n ON n.id = j.newest LEFT JOIN checks v ON v.id = j.previous"
    " LEFT JOIN checks l0 ON l0.id = j.last0"
    " LEFT JOIN checks l1 ON l1.id = " +
    unfinishedThen("l0", 1) + " LEFT JOIN checks l2 ON l2.id = " + unfinishedThen("l1", 2) +
    " ORDER BY j.watch";

// The checks the first statement found come back as one JSON parameter, an array of arrays of
// numbers, so that the statements after it need not find them again. The engines read JSON
// with their own functions.
struct Dialect {
    const char* rows;    // FROM clause: the parameter's rows, each as `value`
    const char* number;  // a number of a row: %d is its index in the row
    // A text column's UTF-8 bytes (%s), which the driver hands over without making a QString
    // of them: on ten thousand pairs the conversions to it and back take longer than the read.
    const char* bytes;
};
std::string bytesOf(const Dialect& d, const std::string& column) {
    std::string text = d.bytes;
    return text.replace(text.find("%s"), 2, column);
}
std::string numberOf(const Dialect& d, int index) {
    std::string text = d.number;
    return text.replace(text.find("%d"), 2, std::to_string(index));
}
// The kept results the rules compare, for each [newest, previous, newest rank, previous rank]
// given: the newest's within the ranks directly above it, with title and shop; and the
// previous one's above it, item and rank alone, or its first when none is above it, so that a
// check that kept results is told from one that kept none. Two statements, as the driver makes
// a value of every column of every row.
std::string givenChecks(const Dialect& d) {
    return "WITH given AS MATERIALIZED (SELECT " + numberOf(d, 0) + " AS newest, " +
           numberOf(d, 1) + " AS previous, " + numberOf(d, 2) + " AS newest_rank, " +
           numberOf(d, 3) + " AS previous_rank FROM " + d.rows + ") ";
}
std::string newestKept(const Dialect& d) {
    return givenChecks(d) + "SELECT k.check_id, k.rank, " + bytesOf(d, "k.item_id") + ", " +
           bytesOf(d, "k.title") + ", " + bytesOf(d, "k.shop") +
           " FROM given g"
           " JOIN kept_results k ON k.check_id = g.newest AND k.rank >= g.newest_rank - " +
           std::to_string(kAboveKept) + " AND k.rank < g.newest_rank";
}
std::string previousKept(const Dialect& d) {
    return givenChecks(d) +
           ", bounded AS MATERIALIZED (SELECT g.previous, g.previous_rank,"
           " (SELECT min(f.rank) FROM kept_results f WHERE f.check_id = g.previous) AS first_rank"
           " FROM given g)"
           " SELECT k.check_id, k.rank, " +
           bytesOf(d, "k.item_id") +
           " FROM bounded b"
           " JOIN kept_results k ON k.check_id = b.previous AND k.rank < CASE"
           " WHEN b.first_rank >= b.previous_rank THEN b.first_rank + 1 ELSE b.previous_rank END";
}
// The alerts raised on any of the checks given, [id] each.
std::string alertsOfChecks(const Dialect& d) {
    return "SELECT a.check_id, a.kind FROM alerts a WHERE a.check_id IN (SELECT " + numberOf(d, 0) +
           " FROM " + d.rows + ")";
}
constexpr Dialect kSqliteJson = {"json_each(?)", "value->>%d", "CAST(%s AS BLOB)"};
constexpr Dialect kPostgresqlJson = {"jsonb_array_elements(CAST(? AS jsonb))",
                                     "CAST(value->>%d AS BIGINT)", "convert_to(%s, 'UTF8')"};
const std::string kNewestKeptSqlite = newestKept(kSqliteJson);
const std::string kNewestKeptPostgresql = newestKept(kPostgresqlJson);
const std::string kPreviousKeptSqlite = previousKept(kSqliteJson);
const std::string kPreviousKeptPostgresql = previousKept(kPostgresqlJson);
const std::string kAlertsOfChecksSqlite = alertsOfChecks(kSqliteJson);
const std::string kAlertsOfChecksPostgresql = alertsOfChecks(kPostgresqlJson);
constexpr std::string_view kWatchCount = "SELECT count(*) FROM watches";
constexpr std::string_view kAlertsSince = "SELECT pair_id, kind FROM alerts WHERE raised_at >= ?";
constexpr std::string_view kInsertAlert =
    "INSERT INTO alerts (pair_id, check_id, kind, text, raised_at) VALUES (?, ?, ?, ?, ?) "
    "RETURNING id";
constexpr std::string_view kInsertDelivery =
    "INSERT INTO alert_deliveries (alert_id, channel, state, reason, tries) "
    "VALUES (?, ?, 'pending', '', 0)";
// A delivery once sent stays sent: a late answer of a try cannot make it go out again.
constexpr std::string_view kRecordDelivery =
    "UPDATE alert_deliveries SET state = ?, reason = ?, tries = tries + 1 "
    "WHERE alert_id = ? AND channel = ? AND state <> 'sent'";
constexpr std::string_view kUndelivered =
    "SELECT a.id, p.keyword, p.item_id, p.kind, a.check_id, a.kind, a.text, a.raised_at"
    " FROM alert_deliveries d JOIN alerts a ON a.id = d.alert_id"
    " JOIN pairs p ON p.id = a.pair_id"
    " WHERE d.channel = ? AND d.state <> 'sent' ORDER BY a.raised_at, a.id";
constexpr std::string_view kUndeliveredDeliveries =
    "SELECT d.alert_id, d.channel, d.state, d.reason, d.tries FROM alert_deliveries d"
    " WHERE d.alert_id IN (SELECT u.alert_id FROM alert_deliveries u"
    " WHERE u.channel = ? AND u.state <> 'sent')";
constexpr std::string_view kNewestAlerts =
    "SELECT a.id, p.keyword, p.item_id, p.kind, a.check_id, a.kind, a.text, a.raised_at"
    " FROM alerts a JOIN pairs p ON p.id = a.pair_id"
    " ORDER BY a.raised_at DESC, a.id DESC LIMIT ?";
constexpr std::string_view kNewestAlertsDeliveries =
    "SELECT d.alert_id, d.channel, d.state, d.reason, d.tries FROM alert_deliveries d"
    " WHERE d.alert_id IN (SELECT a.id FROM alerts a ORDER BY a.raised_at DESC, a.id DESC"
    " LIMIT ?)";

QString wordOf(const std::string& word) {
    return QString::fromStdString(word);
}

// Adds a kind once.
void addKind(std::vector<AlertKind>& kinds, const QVariant& word) {
    const std::optional<AlertKind> kind = AlertKindFromWord(word.toString().toStdString());
    if (kind && std::find(kinds.begin(), kinds.end(), *kind) == kinds.end()) {
        kinds.push_back(*kind);
    }
}

// Appends [n, …] to a JSON array of arrays being built.
void addJsonRow(std::string& json, std::initializer_list<long long> numbers) {
    json += json.empty() ? "[[" : ",[";
    bool first = true;
    for (long long number : numbers) {
        if (!first) {
            json += ',';
        }
        first = false;
        json += std::to_string(number);
    }
    json += ']';
}

Stored<std::vector<AlertInput>> readAlertInputs(Connection& connection, std::int64_t dayStart) {
    Stored<std::vector<AlertInput>> result;
    std::vector<AlertInput>& inputs = result.value;
    const bool sqlite = connection.engine() == HistoryEngine::Sqlite;
    auto fail = [&] {
        inputs.clear();
        return result;
    };

    // Sized once: an input is large, and moving ten thousand of them as the vector grows costs
    // more than reading them.
    QSqlQuery* query = connection.prepared(kWatchCount, result.error);
    if (!query || !connection.run(*query, {}, result.error)) {
        return result;
    }
    const std::size_t count = query->next() ? query->value(0).toULongLong() : 0;
    endRead(connection, *query, result);
    inputs.reserve(count);
    std::unordered_map<qlonglong, std::size_t> byPair;
    byPair.reserve(count);
    // The checks judged, by id: the input and whether the kinds judged on it are failing's
    // (the newest check) or the others' (the newest complete one), or both.
    struct Judged {
        std::size_t input;
        bool failing = false;
        bool others = false;
    };
    std::unordered_map<qlonglong, Judged> judged;
    judged.reserve(2 * count);
    std::unordered_map<qlonglong, std::vector<KeptResult>*> keptOf;
    keptOf.reserve(2 * count);
    std::string compared;  // [newest, previous, newest rank, previous rank] of the pairs compared
    std::string judgedIds;

    query = connection.prepared(kAlertChecks, result.error);
    if (!query || !connection.run(*query, {}, result.error)) {
        return result;
    }
    while (query->next()) {
        AlertInput& input = inputs.emplace_back();
        const std::size_t index = inputs.size() - 1;
        input.pair = readPair(*query, 0);
        byPair[query->value(3).toLongLong()] = index;
        auto complete = [&](int first) {
            CheckRecord check;
            check.pair = input.pair;
            check.outcome = outcomeOf(query->value(first).toString());
            check.rank = query->value(first + 1).toInt();
            return check;
        };
        if (!query->isNull(4)) {
            input.newestComplete = complete(7);
            input.newestCompleteId = query->value(4).toLongLong();
            judged[input.newestCompleteId] = {index, false, true};
        }
        if (!query->isNull(5)) {
            input.previousComplete = complete(9);
        }
        for (int first = 11; first < 20 && !query->isNull(first); first += 3) {
            CheckRecord& check = input.lastChecks.emplace_back();
            check.pair = input.pair;
            check.outcome = outcomeOf(query->value(first).toString());
            check.pagesRead = query->value(first + 1).toInt();
            check.pagesFailed = query->value(first + 2).toInt();
        }
        if (!query->isNull(6)) {
            input.lastCheckId = query->value(6).toLongLong();
            Judged& last = judged.try_emplace(input.lastCheckId, Judged{index}).first->second;
            last.failing = true;
        }
        // Kept results are compared only when both checks found the item and it did not rise.
        const auto& now = input.newestComplete;
        const auto& before = input.previousComplete;
        if (now && before && now->outcome == CheckOutcome::Found &&
            before->outcome == CheckOutcome::Found && now->rank >= before->rank) {
            const qlonglong previousId = query->value(5).toLongLong();
            addJsonRow(compared, {input.newestCompleteId, previousId, now->rank, before->rank});
            input.newestComplete->kept.reserve(kAboveKept);
            input.previousComplete->kept.reserve(2 * kAboveKept);
            keptOf[input.newestCompleteId] = &input.newestComplete->kept;
            keptOf[previousId] = &input.previousComplete->kept;
        }
    }
    endRead(connection, *query, result);
    if (!result.ok()) {
        return fail();
    }
    for (const auto& [id, ignored] : judged) {
        addJsonRow(judgedIds, {id});
    }

    if (!compared.empty()) {
        compared += ']';
        const std::string& newest = sqlite ? kNewestKeptSqlite : kNewestKeptPostgresql;
        const std::string& previous = sqlite ? kPreviousKeptSqlite : kPreviousKeptPostgresql;
        for (const std::string* sql : {&newest, &previous}) {
            query = connection.prepared(*sql, result.error);
            if (!query || !connection.run(*query, {SqlText(compared)}, result.error)) {
                return fail();
            }
            const bool texts = sql == &newest;
            while (query->next()) {
                if (auto found = keptOf.find(query->value(0).toLongLong()); found != keptOf.end()) {
                    KeptResult& kept = found->second->emplace_back();
                    kept.rank = query->value(1).toInt();
                    kept.itemId = bytesOf(query->value(2));
                    if (texts) {
                        kept.title = bytesOf(query->value(3));
                        kept.shop = bytesOf(query->value(4));
                    }
                }
            }
            endRead(connection, *query, result);
            if (!result.ok()) {
                return fail();
            }
        }
        // In rank order as the index gives them, though no engine promises it.
        auto byRank = [](const KeptResult& a, const KeptResult& b) { return a.rank < b.rank; };
        for (const auto& [id, kept] : keptOf) {
            if (!std::is_sorted(kept->begin(), kept->end(), byRank)) {
                std::sort(kept->begin(), kept->end(), byRank);
            }
        }
    }

    query = connection.prepared(kAlertsSince, result.error);
    if (!query || !connection.run(*query, {static_cast<qlonglong>(dayStart)}, result.error)) {
        return fail();
    }
    while (query->next()) {
        if (auto found = byPair.find(query->value(0).toLongLong()); found != byPair.end()) {
            addKind(inputs[found->second].raisedToday, query->value(1));
        }
    }
    endRead(connection, *query, result);
    if (!result.ok()) {
        return fail();
    }

    if (!judgedIds.empty()) {
        judgedIds += ']';
        query = connection.prepared(sqlite ? kAlertsOfChecksSqlite : kAlertsOfChecksPostgresql,
                                    result.error);
        if (!query || !connection.run(*query, {SqlText(judgedIds)}, result.error)) {
            return fail();
        }
        while (query->next()) {
            auto found = judged.find(query->value(0).toLongLong());
            const bool failing = query->value(1).toString() == QLatin1String("failing");
            if (found != judged.end() && (failing ? found->second.failing : found->second.others)) {
                addKind(inputs[found->second.input].raisedByJudgedCheck, query->value(1));
            }
        }
        endRead(connection, *query, result);
        if (!result.ok()) {
            return fail();
        }
    }
    return result;
}

// Reads alerts (their columns as kUndelivered has them) and then every delivery of those
// alerts; both statements take the same one value.
Stored<std::vector<AlertRecord>> readAlerts(Connection& connection, std::string_view alertsSql,
                                            std::string_view deliveriesSql, const QVariant& value) {
    Stored<std::vector<AlertRecord>> result;
    std::vector<AlertRecord>& records = result.value;
    QSqlQuery* query = connection.prepared(alertsSql, result.error);
    if (!query || !connection.run(*query, {value}, result.error)) {
        return result;
    }
    while (query->next()) {
        AlertRecord& record = records.emplace_back();
        record.id = query->value(0).toLongLong();
        record.alert.pair = readPair(*query, 1);
        record.alert.checkId = query->value(4).toLongLong();
        // The table accepts the kinds' words alone.
        record.alert.kind =
            AlertKindFromWord(query->value(5).toString().toStdString()).value_or(AlertKind::Drop);
        record.alert.text = textOf(query->value(6));
        record.raisedAt = query->value(7).toLongLong();
    }
    endRead(connection, *query, result);
    if (!result.ok() || records.empty()) {
        return result;
    }
    std::unordered_map<qlonglong, AlertRecord*> byId;
    for (AlertRecord& record : records) {
        byId[record.id] = &record;
    }
    query = connection.prepared(deliveriesSql, result.error);
    if (!query || !connection.run(*query, {value}, result.error)) {
        records.clear();
        return result;
    }
    while (query->next()) {
        auto found = byId.find(query->value(0).toLongLong());
        const std::optional<AlertChannelId> channel =
            ChannelFromWord(query->value(1).toString().toStdString());
        const std::optional<DeliveryState> state =
            DeliveryStateFromWord(query->value(2).toString().toStdString());
        if (found != byId.end() && channel && state) {
            found->second->deliveries.push_back(
                {*channel, *state, textOf(query->value(3)), query->value(4).toInt()});
        }
    }
    endRead(connection, *query, result);
    if (!result.ok()) {
        records.clear();
        return result;
    }
    for (AlertRecord& record : records) {
        std::sort(record.deliveries.begin(), record.deliveries.end(),
                  [](const Delivery& a, const Delivery& b) { return a.channel < b.channel; });
    }
    return result;
}

}  // namespace

SqlHistoryStore::SqlHistoryStore(std::unique_ptr<Worker> worker) : worker_(std::move(worker)) {}

SqlHistoryStore::~SqlHistoryStore() = default;

SqlHistoryStore::Opened SqlHistoryStore::open(const HistoryLocation& location) {
    auto worker = std::make_unique<Worker>(location);
    Stored<bool> opened = worker->call<bool>([](Connection& connection) {
        Stored<bool> result;
        result.error = connection.open();
        result.value = result.ok();
        return result;
    });
    if (!opened.ok()) {
        return {nullptr, opened.error};
    }
    return {std::unique_ptr<SqlHistoryStore>(new SqlHistoryStore(std::move(worker))), {}};
}

Stored<bool> SqlHistoryStore::addWatch(const RankPair& pair) {
    return worker_->call<bool>([&](Connection& connection) {
        return transaction<bool>(connection, [&] {
            Stored<bool> added;
            Stored<qlonglong> id = pairId(connection, pair);
            if (!id.ok()) {
                added.error = id.error;
                return added;
            }
            QSqlQuery* insert = connection.prepared(kAddWatch, added.error);
            if (insert && connection.run(*insert, {id.value}, added.error)) {
                added.value = insert->numRowsAffected() > 0;
                insert->finish();
            }
            return added;
        });
    });
}

Stored<bool> SqlHistoryStore::removeWatch(const RankPair& pair) {
    return worker_->call<bool>([&](Connection& connection) {
        Stored<bool> removed;
        auto [keyword, item, kind] = pairValues(pair);
        QSqlQuery* remove = connection.prepared(kRemoveWatch, removed.error);
        if (remove && connection.run(*remove, {keyword, item, kind}, removed.error)) {
            removed.value = remove->numRowsAffected() > 0;
            remove->finish();
        }
        return removed;
    });
}

Stored<std::vector<RankPair>> SqlHistoryStore::watches() {
    return worker_->call<std::vector<RankPair>>([](Connection& connection) {
        Stored<std::vector<RankPair>> result;
        QSqlQuery* query = connection.prepared(kWatches, result.error);
        if (!query || !connection.run(*query, {}, result.error)) {
            return result;
        }
        while (query->next()) {
            result.value.push_back(readPair(*query, 0));
        }
        endRead(connection, *query, result);
        return result;
    });
}

Stored<bool> SqlHistoryStore::record(const CheckRecord& check) {
    return recordAll({check});
}

Stored<bool> SqlHistoryStore::recordAll(const std::vector<CheckRecord>& checks) {
    return worker_->call<bool>(
        [&](Connection& connection) { return recordChecks(connection, checks); });
}

Stored<std::vector<CheckRecord>> SqlHistoryStore::checks(const RankPair& pair,
                                                         std::int64_t sinceUtc) {
    return worker_->call<std::vector<CheckRecord>>([&](Connection& connection) {
        auto [keyword, item, kind] = pairValues(pair);
        return readChecks(connection, kChecksOfPair,
                          {keyword, item, kind, static_cast<qlonglong>(sinceUtc)}, &pair);
    });
}

Stored<std::vector<CheckRecord>> SqlHistoryStore::allChecks(std::int64_t sinceUtc) {
    return worker_->call<std::vector<CheckRecord>>([&](Connection& connection) {
        return readChecks(connection, kAllChecks, {static_cast<qlonglong>(sinceUtc)}, nullptr);
    });
}

Stored<std::vector<WatchFigures>> SqlHistoryStore::figures(std::int64_t dayStart) {
    return worker_->call<std::vector<WatchFigures>>([&](Connection& connection) {
        Stored<std::vector<WatchFigures>> result;
        QSqlQuery* query = connection.prepared(kFigures, result.error);
        if (!query || !connection.run(*query, {static_cast<qlonglong>(dayStart)}, result.error)) {
            return result;
        }
        while (query->next()) {
            WatchFigures& figures = result.value.emplace_back();
            figures.pair = readPair(*query, 0);
            if (!query->isNull(3)) {
                figures.bestRank = query->value(3).toInt();
            }
            CheckRecord check;
            check.pair = figures.pair;
            if (readCheck(*query, 4, check)) {
                figures.latest = check;
            }
            if (readCheck(*query, 4 + kCheckColumns, check)) {
                figures.previousDay = check;
            }
        }
        endRead(connection, *query, result);
        return result;
    });
}

Stored<std::optional<DayKept>> SqlHistoryStore::keptOfDay(const RankPair& pair,
                                                          std::int64_t dayStart,
                                                          std::int64_t dayEnd) {
    return worker_->call<std::optional<DayKept>>([&](Connection& connection) {
        // One transaction, so that both checks come from the same state of the history.
        return transaction<std::optional<DayKept>>(connection, [&] {
            Stored<std::optional<DayKept>> result;
            auto [keyword, item, kind] = pairValues(pair);
            qlonglong id = 0;
            auto newest = readKeptCheck(connection, kNewestInDay,
                                        {keyword, item, kind, static_cast<qlonglong>(dayStart),
                                         static_cast<qlonglong>(dayEnd)},
                                        pair, id);
            if (!newest.ok() || !newest.value) {
                result.error = newest.error;
                return result;
            }
            const qlonglong at = static_cast<qlonglong>(newest.value->checkedAt);
            qlonglong previousId = 0;
            auto previous =
                readKeptCheck(connection, kCompleteBefore, {id, at, at, id}, pair, previousId);
            if (!previous.ok()) {
                result.error = previous.error;
                return result;
            }
            result.value = DayKept{std::move(*newest.value), std::move(previous.value)};
            return result;
        });
    });
}

Stored<bool> SqlHistoryStore::recordRun(const RunSummary& run) {
    return worker_->call<bool>([&](Connection& connection) {
        Stored<bool> done;
        QSqlQuery* insert = connection.prepared(kRecordRun, done.error);
        if (insert &&
            connection.run(*insert,
                           {static_cast<qlonglong>(run.finishedAt), run.checked, run.unsuccessful},
                           done.error)) {
            done.value = true;
            insert->finish();
        }
        return done;
    });
}

Stored<std::optional<RunSummary>> SqlHistoryStore::lastRun() {
    return worker_->call<std::optional<RunSummary>>([](Connection& connection) {
        Stored<std::optional<RunSummary>> result;
        QSqlQuery* query = connection.prepared(kLastRun, result.error);
        if (!query || !connection.run(*query, {}, result.error)) {
            return result;
        }
        if (query->next()) {
            result.value = RunSummary{query->value(0).toLongLong(), query->value(1).toInt(),
                                      query->value(2).toInt()};
        }
        endRead(connection, *query, result);
        return result;
    });
}

Stored<std::vector<AlertInput>> SqlHistoryStore::alertInputs(std::int64_t dayStart) {
    return worker_->call<std::vector<AlertInput>>([&](Connection& connection) {
        return readTransaction<std::vector<AlertInput>>(
            connection, [&] { return readAlertInputs(connection, dayStart); });
    });
}

Stored<std::vector<AlertRecord>> SqlHistoryStore::raise(const std::vector<RaisedAlert>& alerts,
                                                        const std::vector<AlertChannelId>& channels,
                                                        std::int64_t raisedAt) {
    // Each channel once, in its own order, as the deliveries read back.
    std::vector<AlertChannelId> each = channels;
    std::sort(each.begin(), each.end());
    each.erase(std::unique(each.begin(), each.end()), each.end());
    return worker_->call<std::vector<AlertRecord>>([&](Connection& connection) {
        return transaction<std::vector<AlertRecord>>(connection, [&] {
            Stored<std::vector<AlertRecord>> result;
            std::map<std::tuple<std::string, std::string, RankKind>, qlonglong> pairs;
            for (const RaisedAlert& alert : alerts) {
                const auto key =
                    std::make_tuple(alert.pair.keyword, alert.pair.itemId, alert.pair.kind);
                auto found = pairs.find(key);
                if (found == pairs.end()) {
                    Stored<qlonglong> id = pairId(connection, alert.pair);
                    if (!id.ok()) {
                        result.error = id.error;
                        return result;
                    }
                    found = pairs.emplace(key, id.value).first;
                }
                QSqlQuery* insert = connection.prepared(kInsertAlert, result.error);
                if (!insert ||
                    !connection.run(*insert,
                                    {found->second, static_cast<qlonglong>(alert.checkId),
                                     wordOf(AlertKindWord(alert.kind)), SqlText(alert.text),
                                     static_cast<qlonglong>(raisedAt)},
                                    result.error)) {
                    return result;
                }
                if (!insert->next()) {
                    insert->finish();
                    result.error = "the alert could not be stored";
                    return result;
                }
                AlertRecord& record = result.value.emplace_back();
                record.id = insert->value(0).toLongLong();
                insert->finish();
                record.alert = alert;
                record.raisedAt = raisedAt;
                for (AlertChannelId channel : each) {
                    QSqlQuery* delivery = connection.prepared(kInsertDelivery, result.error);
                    if (!delivery || !connection.run(*delivery,
                                                     {static_cast<qlonglong>(record.id),
                                                      wordOf(ChannelWord(channel))},
                                                     result.error)) {
                        return result;
                    }
                    delivery->finish();
                    record.deliveries.push_back({channel, DeliveryState::Pending, "", 0});
                }
            }
            return result;
        });
    });
}

Stored<std::vector<AlertRecord>> SqlHistoryStore::undelivered(AlertChannelId channel) {
    return worker_->call<std::vector<AlertRecord>>([&](Connection& connection) {
        return readTransaction<std::vector<AlertRecord>>(connection, [&] {
            return readAlerts(connection, kUndelivered, kUndeliveredDeliveries,
                              wordOf(ChannelWord(channel)));
        });
    });
}

Stored<bool> SqlHistoryStore::recordDelivery(const std::vector<std::int64_t>& alertIds,
                                             AlertChannelId channel, const DeliveryResult& result) {
    return worker_->call<bool>([&](Connection& connection) {
        return transaction<bool>(connection, [&] {
            Stored<bool> done;
            const QString state = wordOf(
                DeliveryStateWord(result.sent ? DeliveryState::Sent : DeliveryState::Failed));
            const QString reason = SqlText(result.sent ? std::string() : result.reason);
            for (std::int64_t id : alertIds) {
                QSqlQuery* update = connection.prepared(kRecordDelivery, done.error);
                if (!update || !connection.run(*update,
                                               {state, reason, static_cast<qlonglong>(id),
                                                wordOf(ChannelWord(channel))},
                                               done.error)) {
                    return done;
                }
                update->finish();
            }
            done.value = true;
            return done;
        });
    });
}

Stored<std::vector<AlertRecord>> SqlHistoryStore::alerts(int limit) {
    return worker_->call<std::vector<AlertRecord>>([&](Connection& connection) {
        return readTransaction<std::vector<AlertRecord>>(connection, [&] {
            return readAlerts(connection, kNewestAlerts, kNewestAlertsDeliveries,
                              std::max(limit, 0));
        });
    });
}

}  // namespace quillet
