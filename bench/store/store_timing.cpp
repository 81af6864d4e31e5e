// Goals: with 1,000,000 checks over 500 watched pairs, the figures of all 500 well under 50 ms,
// one pair's 28 days of checks under 5 ms, and recording one check under 2 ms.
//
//   store-timing                 SQLite in a new temporary folder
//   store-timing LOCATION        any history address; filled first when it is empty
//   pg_virtualenv store-timing postgresql
//                                the server pg_virtualenv started (PGHOST, PGPORT, …)

#include <unistd.h>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "store/open_history.h"
#include "store/sql_history_store.h"

namespace {

using namespace quillet;
using Clock = std::chrono::steady_clock;

// Check times are in seconds, so each pair's last filled check falls just before kEnd: 1999 hours
// plus at most 499 seconds after kStart.
constexpr int kPairs = 500;
constexpr int kChecksPerPair = 2000;  // hourly: about 83 days
constexpr std::int64_t kStart = 1'700'000'000;
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 24 * kHour;
constexpr std::int64_t kEnd = kStart + kChecksPerPair * kHour;

// Consecutive numbers share a keyword but each has its own item id, and every fifth pair is paid;
// for example, 7 gives keyword "关键词 3", id "600000007", Organic.
RankPair pairNumber(int p) {
    return {"关键词 " + std::to_string(p / 2), std::to_string(600000000 + p),
            p % 5 == 0 ? RankKind::Paid : RankKind::Organic};
}

CheckRecord checkOf(int p, std::int64_t at, std::mt19937& random) {
    CheckRecord check;
    check.pair = pairNumber(p);
    check.checkedAt = at;
    // The roll from 0 to 99 splits the outcomes 80 Found, 12 NotFound, 5 Incomplete and 3 Failed
    // in every hundred.
    const int roll = static_cast<int>(random() % 100);
    check.outcome = roll < 80   ? CheckOutcome::Found
                    : roll < 92 ? CheckOutcome::NotFound
                    : roll < 97 ? CheckOutcome::Incomplete
                                : CheckOutcome::Failed;
    check.pagesRead = 5;
    if (check.outcome == CheckOutcome::Found) {
        check.rank = 1 + static_cast<int>(random() % 200);
        // Ranks 1 to 200 are laid out 44 to a page: rank 45 gives page 2, position 1, and rank 44
        // gives page 1, position 44.
        check.page = (check.rank - 1) / 44 + 1;
        check.position = (check.rank - 1) % 44 + 1;
        check.title = "【热卖】夏季新款碎花连衣裙女 法式复古 " + std::to_string(p);
        check.price = "128.00";
        check.sales = "1000+人付款";
    } else if (check.outcome != CheckOutcome::NotFound) {
        // Between 1 and 4 of the 5 pages fail, and pagesRead keeps the rest, so the two always add
        // up to 5.
        check.pagesFailed = 1 + static_cast<int>(random() % 4);
        check.pagesRead = 5 - check.pagesFailed;
    }
    return check;
}

double milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Summary {
    double median, p95, longest;
};

// The vector is sorted by value, so the median is the upper middle element on even counts; with 50
// times, p95 is index 47. It expects at least one time, and each caller here passes 5 to 500.
Summary summarise(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times[times.size() * 95 / 100], times.back()};
}

void report(const char* what, const std::vector<double>& times, double goal) {
    const Summary s = summarise(times);
    std::printf("%-30s median %8.3f ms  p95 %8.3f ms  longest %8.3f ms  (%zu runs", what, s.median,
                s.p95, s.longest, times.size());
    // A goal of 0 picks the format without a conversion, so the unused argument is ignored and no
    // goal is printed.
    std::printf(goal > 0 ? ", goal under %g ms)\n" : ")\n", goal);
}

// Fails the program on a store error: a timing of a failed call means nothing.
template <class T>
T must(Stored<T> stored, const char* what) {
    if (!stored.ok()) {
        std::fprintf(stderr, "%s: %s\n", what, stored.error.c_str());
        std::exit(1);
    }
    return std::move(stored.value);
}

// Builds a postgresql URL from the standard PG* variables, and any unset variable leaves its part
// empty.
std::string serverFromEnvironment() {
    auto get = [](const char* name) {
        const char* value = std::getenv(name);
        return QString::fromUtf8(value ? value : "");
    };
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    url.setUserName(get("PGUSER"));
    url.setPassword(get("PGPASSWORD"));
    url.setHost(get("PGHOST"));
    url.setPort(get("PGPORT").toInt());
    url.setPath(QStringLiteral("/") + get("PGDATABASE"));
    return url.toString(QUrl::FullyEncoded).toStdString();
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path folder;
    std::string location;
    if (argc > 1 && std::string(argv[1]) == "postgresql") {
        location = serverFromEnvironment();
    } else if (argc > 1) {
        location = argv[1];
    } else {
        // The folder name carries the process id, so runs side by side get separate databases; the
        // folder is removed at the end.
        folder = std::filesystem::temp_directory_path() /
                 ("quillet-store-timing-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        location = (folder / "history.sqlite3").string();
    }

    auto parsed = ParseHistoryLocation(location);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "%s\n", parsed.error.c_str());
        return 1;
    }
    std::printf("history: %s\n", parsed.location.shown().c_str());
    SqlHistoryStore::Opened opened = SqlHistoryStore::open(parsed.location);
    if (!opened.store) {
        std::fprintf(stderr, "%s\n", opened.error.c_str());
        return 1;
    }
    SqlHistoryStore& store = *opened.store;
    for (int p = 0; p < kPairs; ++p) {
        must(store.addWatch(pairNumber(p)), "addWatch");
    }

    // A fixed seed makes the filled history and the timed records the same on every run.
    std::mt19937 random(20240601);
    // A history filled by an earlier run (an explicit LOCATION) is timed as it is.
    const auto before = must(store.figures(0), "figures");
    // If the first pair has no latest figure, nothing has been recorded yet, so the history is
    // filled.
    if (!before.front().latest) {
        // Every hour every pair is checked, as a timer's run would; a day at a time per
        // transaction.
        const auto fillStart = Clock::now();
        std::vector<CheckRecord> batch;
        for (int h = 0; h < kChecksPerPair; ++h) {
            for (int p = 0; p < kPairs; ++p) {
                // Adding p seconds gives each pair its own time within the hour.
                batch.push_back(checkOf(p, kStart + h * kHour + p, random));
            }
            // Each transaction holds 24 × 500 = 12,000 checks. Because 2000 = 83 × 24 + 8, the
            // second condition writes the last 8 hours.
            if (batch.size() >= 24 * kPairs || h + 1 == kChecksPerPair) {
                must(store.recordAll(batch), "recordAll");
                batch.clear();
            }
        }
        std::printf("filled %d checks over %d pairs in %.1f s\n", kPairs * kChecksPerPair, kPairs,
                    milliseconds(Clock::now() - fillStart) / 1000);
        if (!folder.empty()) {
            std::printf("file size %.1f MB\n",
                        std::filesystem::file_size(folder / "history.sqlite3") / 1e6);
        }
    }

    auto time = [](const std::function<void()>& call) {
        const auto start = Clock::now();
        call();
        return milliseconds(Clock::now() - start);
    };

    std::vector<double> figures;
    for (int run = 0; run < 50; ++run) {
        figures.push_back(time([&] {
            // The moment is 8 hours before kEnd, and the answer must have a latest and a
            // previous-day figure for the first pair.
            const auto value = must(store.figures(kEnd - kDay / 3), "figures");
            if (value.size() != kPairs || !value.front().latest || !value.front().previousDay) {
                std::fprintf(stderr, "figures: unexpected answer\n");
                std::exit(1);
            }
        }));
    }
    report("figures of all 500 pairs", figures, 50);

    std::vector<double> days;
    size_t rows = 0;
    for (int run = 0; run < 200; ++run) {
        // 37 and 500 share no factor, so the 200 runs time 200 different pairs.
        const RankPair pair = pairNumber((run * 37) % kPairs);
        days.push_back(
            time([&] { rows = must(store.checks(pair, kEnd - 28 * kDay), "checks").size(); }));
    }
    // The count is from the last run's pair, number 363. On a freshly filled history it is
    // expected to be the 672 hourly checks from hour 1328 onward.
    std::printf("(one pair's 28 days: %zu checks)\n", rows);
    report("one pair's 28 days of checks", days, 5);

    std::vector<double> records;
    for (int run = 0; run < 500; ++run) {
        // Times from kEnd on come after every filled check. run % kPairs records each pair once.
        const CheckRecord check = checkOf(run % kPairs, kEnd + run, random);
        records.push_back(time([&] { must(store.record(check), "record"); }));
    }
    report("recording one check", records, 2);

    std::vector<double> opens;
    for (int run = 0; run < 5; ++run) {
        opens.push_back(time([&] {
            // A second store is opened while the first stays open. It is destroyed inside the
            // timed call, so closing is part of each time.
            OpenedHistory again = OpenHistoryStore(location);
            if (!again.store) {
                std::fprintf(stderr, "reopen: %s\n", again.error.c_str());
                std::exit(1);
            }
        }));
    }
    report("opening the filled history", opens, 0);

    // The first store is closed before its folder is deleted.
    opened.store.reset();
    if (!folder.empty()) {
        std::filesystem::remove_all(folder);
    }
    return 0;
}
