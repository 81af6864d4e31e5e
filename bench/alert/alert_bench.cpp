// Rank alerts over a large SQLite history: 10,000 watched pairs checked hourly, every check
// with its kept results (page 1's first 10 and the 10 directly above a found item), 1,000,000
// checks in all unless told otherwise. Goals: recording a check with 20 kept results has a p95
// of at most 3 ms; reading every pair's alert input and applying the rules to it takes at most
// 200 ms; the window's lists (the watch list's figures, the newest 200 alerts) under 50 ms.
// Also reported: the history's bytes per check with its kept results.
//
//   alert-bench [--checks=N] [--history=PATH] [benchmark options]
//
// --checks: how many checks the history is filled with (default 1000000: about 21 million rows,
//           a few minutes to fill and some 3 GB of disk). The fill is timed and reported.
// --history: an SQLite file to use; filled first when it holds no checks, kept afterwards, so
//           that later runs skip the fill. Without it a temporary file is made and removed.

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "alert/alert_rules.h"
#include "store/sql_history_store.h"

namespace {

using namespace quillet;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kPairs = 10'000;
constexpr int kKept = 10;
constexpr std::int64_t kStart = 1'700'000'000;
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 24 * kHour;

long long checkCount = 1'000'000;
std::string historyPath;
bool temporaryHistory = false;

// The history every benchmark shares, filled once.
struct History {
    std::unique_ptr<SqlHistoryStore> store;
    long long checks = 0;    // checks recorded by the fill and the benchmarks
    std::int64_t end = 0;    // the second after the fill's last check
    double fillSeconds = 0;  // 0 when an earlier run filled it
};
History* history = nullptr;

RankPair pairNumber(int p) {
    return {"关键词 " + std::to_string(p / 2), std::to_string(600000000 + p),
            p % 5 == 0 ? RankKind::Paid : RankKind::Organic};
}

// A result as the result rows show one: a title of some 30 characters, a shop, price and sales.
KeptResult result(int rank, int item) {
    return {rank,
            std::to_string(500000000 + item),
            "【热卖】夏季新款碎花连衣裙女法式复古收腰显瘦长裙 " + std::to_string(item),
            "旗舰店" + std::to_string(item % 997),
            "128.00",
            "1000+人付款"};
}

// Each pair's competitors come from a pool of 60 items, so the results above it change now and
// then, as in a real search.
CheckRecord checkOf(int p, std::int64_t at, std::mt19937& random) {
    CheckRecord check;
    check.pair = pairNumber(p);
    check.checkedAt = at;
    const int roll = static_cast<int>(random() % 100);
    check.outcome = roll < 80   ? CheckOutcome::Found
                    : roll < 92 ? CheckOutcome::NotFound
                    : roll < 97 ? CheckOutcome::Incomplete
                                : CheckOutcome::Failed;
    check.pagesRead = 5;
    auto item = [&] { return p * 100 + static_cast<int>(random() % 60); };
    if (check.outcome == CheckOutcome::Failed) {
        check.pagesRead = 0;
        check.pagesFailed = 5;
        return check;
    }
    for (int rank = 1; rank <= kKept; ++rank) {
        check.kept.push_back(result(rank, item()));
    }
    if (check.outcome == CheckOutcome::Found) {
        check.rank = 21 + static_cast<int>(random() % 180);
        check.page = (check.rank - 1) / 44 + 1;
        check.position = (check.rank - 1) % 44 + 1;
        check.title = "【热卖】夏季新款碎花连衣裙女 法式复古 " + std::to_string(p);
        check.price = "128.00";
        check.sales = "1000+人付款";
        check.shop = "我的店";
        for (int rank = check.rank - kKept; rank < check.rank; ++rank) {
            check.kept.push_back(result(rank, item()));
        }
    } else if (check.outcome == CheckOutcome::Incomplete) {
        check.pagesFailed = 2;
        check.pagesRead = 3;
    }
    return check;
}

template <class T>
T must(Stored<T> stored, const char* what) {
    if (!stored.ok()) {
        std::fprintf(stderr, "%s: %s\n", what, stored.error.c_str());
        std::exit(1);
    }
    return std::move(stored.value);
}

double milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The checks the history holds, through a connection of the benchmark's own.
long long storedChecks(const std::string& path) {
    long long count = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "count");
        db.setDatabaseName(QString::fromStdString(path));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT count(*) FROM checks")) && query.next()) {
                count = query.value(0).toLongLong();
            }
        }
    }
    QSqlDatabase::removeDatabase("count");
    return count;
}

History& shared() {
    if (history) {
        return *history;
    }
    history = new History;
    HistoryLocation location;
    location.engine = HistoryEngine::Sqlite;
    location.path = historyPath;
    SqlHistoryStore::Opened opened = SqlHistoryStore::open(location);
    if (!opened.store) {
        std::fprintf(stderr, "%s\n", opened.error.c_str());
        std::exit(1);
    }
    history->store = std::move(opened.store);
    SqlHistoryStore& store = *history->store;
    const long long hours = (checkCount + kPairs - 1) / kPairs;
    history->end = kStart + hours * kHour;
    history->checks = storedChecks(historyPath);
    if (history->checks == 0) {
        for (int p = 0; p < kPairs; ++p) {
            must(store.addWatch(pairNumber(p)), "addWatch");
        }
        // Every hour every pair is checked, as a timer's run would; an hour per transaction.
        // Before the last hour, the run before raises its alerts, which the rules then read
        // back as raised today.
        std::mt19937 random(20261215);
        const auto start = Clock::now();
        const long long lastHour = (checkCount - 1) / kPairs * kPairs;
        std::vector<CheckRecord> batch;
        for (long long n = 0; n < checkCount; ++n) {
            const int p = static_cast<int>(n % kPairs);
            batch.push_back(checkOf(p, kStart + (n / kPairs) * kHour + p % kHour, random));
            if (batch.size() == kPairs || n + 1 == checkCount) {
                must(store.recordAll(batch), "recordAll");
                batch.clear();
            }
            if (n + 1 == lastHour) {
                std::vector<RaisedAlert> raised;
                for (const AlertInput& input : must(store.alertInputs(0), "alertInputs")) {
                    for (RaisedAlert& alert : AlertsOf(input, AlertSettings{})) {
                        raised.push_back(std::move(alert));
                    }
                }
                must(store.raise(raised, {AlertChannelId::Desktop}, history->end - 2 * kHour),
                     "raise");
            }
        }
        history->fillSeconds = milliseconds(Clock::now() - start) / 1000;
        history->checks = checkCount;
    }
    return *history;
}

void setPercentiles(benchmark::State& state, std::vector<double> times) {
    if (times.empty()) {
        return;
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["p95_ms"] = times[times.size() * 95 / 100];
    state.counters["max_ms"] = times.back();
}

// Every watched pair's alert input read from the history and the rules applied to it, as a run
// does after its checks.
void BM_AlertInputsAndRules(benchmark::State& state) {
    History& h = shared();
    const AlertSettings settings;
    std::vector<double> times;
    std::vector<double> rules;
    std::size_t raised = 0;
    std::size_t pairs = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const std::vector<AlertInput> inputs =
            must(h.store->alertInputs(h.end - kDay / 2), "alertInputs");
        const auto read = Clock::now();
        raised = 0;
        for (const AlertInput& input : inputs) {
            raised += AlertsOf(input, settings).size();
        }
        times.push_back(milliseconds(Clock::now() - start));
        rules.push_back(milliseconds(Clock::now() - read));
        pairs = inputs.size();
    }
    setPercentiles(state, times);
    std::sort(rules.begin(), rules.end());
    state.counters["rules_median_ms"] = rules[rules.size() / 2];
    state.counters["first_ms"] = times.front();
    state.counters["pairs"] = static_cast<double>(pairs);
    state.counters["alerts"] = static_cast<double>(raised);
}
BENCHMARK(BM_AlertInputsAndRules)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// The window's lists: the watch list's figures of every pair, and the newest 200 alerts.
void BM_WatchFigures(benchmark::State& state) {
    History& h = shared();
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(must(h.store->figures(h.end - kDay / 3), "figures"));
        times.push_back(milliseconds(Clock::now() - start));
    }
    setPercentiles(state, times);
}
BENCHMARK(BM_WatchFigures)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NewestAlerts200(benchmark::State& state) {
    History& h = shared();
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(must(h.store->alerts(200), "alerts"));
        times.push_back(milliseconds(Clock::now() - start));
    }
    setPercentiles(state, times);
}
BENCHMARK(BM_NewestAlerts200)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

// One check with 20 kept results recorded as one transaction into the full history. It runs
// after the reads, which thus see the history as filled.
void BM_RecordCheckWith20Kept(benchmark::State& state) {
    History& h = shared();
    std::mt19937 random(7);
    std::vector<double> times;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CheckRecord check;
        do {
            check = checkOf(n % kPairs, h.end + n, random);
        } while (check.kept.size() != 2 * kKept);
        state.ResumeTiming();
        const auto start = Clock::now();
        must(h.store->record(check), "record");
        times.push_back(milliseconds(Clock::now() - start));
        ++n;
    }
    h.checks += n;
    setPercentiles(state, times);
    state.counters["history_checks"] = static_cast<double>(h.checks);
}
BENCHMARK(BM_RecordCheckWith20Kept)->Iterations(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The history's size on disk per check, its write-ahead log folded in first.
void BM_HistoryBytesPerCheck(benchmark::State& state) {
    History& h = shared();
    double bytes = 0;
    for (auto _ : state) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "size");
            db.setDatabaseName(QString::fromStdString(historyPath));
            if (db.open()) {
                QSqlQuery(db).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            }
        }
        QSqlDatabase::removeDatabase("size");
        bytes = static_cast<double>(fs::file_size(historyPath));
    }
    state.counters["file_MB"] = bytes / 1e6;
    state.counters["bytes_per_check"] = bytes / static_cast<double>(h.checks);
    state.counters["checks"] = static_cast<double>(h.checks);
    if (h.fillSeconds > 0) {
        state.counters["fill_s"] = h.fillSeconds;
    }
}
BENCHMARK(BM_HistoryBytesPerCheck)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--checks=", 0) == 0) {
            checkCount = std::atoll(arg.c_str() + 9);
        } else if (arg.rfind("--history=", 0) == 0) {
            historyPath = arg.substr(10);
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (checkCount < kPairs) {
        std::fprintf(stderr, "--checks must be at least %d (one per watched pair)\n", kPairs);
        return 2;
    }
    fs::path folder;
    if (historyPath.empty()) {
        folder = fs::temp_directory_path() / ("quillet-alert-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        historyPath = (folder / "history.sqlite3").string();
        temporaryHistory = true;
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data())) {
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete history;
    if (temporaryHistory) {
        fs::remove_all(folder);
    }
    return 0;
}
