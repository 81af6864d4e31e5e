// Soak of the whole program through the real window (offscreen) and the program's own event
// table, against the fake marketplace on loopback:
//   1. start/stop presses of the picture download and of the review collection, each stop
//      landing at a different point of a worker that has real work left (latency on pictures);
//   2. ranking-list searches of one page;
//   3. lookups in the hidden web browser, the reputation report and the listing times in turn.
// Each phase runs a warm-up round first, so that what a process loads once (fonts, the web
// engine, connection caches, Qt's caches) is not taken for growth, and then reports threads,
// open files, resident memory (as is, and once the allocator has returned its free pages) and
// the heap in use before and after, with the resident memory at every tenth of the run to tell
// a steady climb from a step.
// Every job is a thread of its own, so freed memory is spread over glibc's per-thread arenas and
// resident memory creeps while nothing leaks. To tell the two apart, run with
// GLIBC_TUNABLES=glibc.malloc.arena_max=1:glibc.malloc.tcache_count=0: the heap column is then
// exactly the memory in use, and the trimmed column no longer holds other arenas' free pages.
//   soak [toggle presses of each button] [searches] [lookups]
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/event_bindings.h"
#include "fake-marketplace/fake_marketplace.h"
#include "lookup/controls.h"
#include "loop_gaps.h"
#include "market_endpoints.h"
#include "media/media.h"
#include "media/product_page.h"
#include "net/stop_token.h"
#include "reviews/reviews.h"
#include "search/handlers.h"
#include "ui/files.h"
#include "ui/qt/window_builder.h"
#include "ui/qt/window_host.h"

namespace {

using namespace quillet;
using namespace quillet::bench;

const char* const kMediaItemId = "630000000021";
const char* const kReviewItemId = "600000000123";
const char* const kShelfItemId = "1000000000013";
const char* const kKeywordBox = "编辑框_关键词";
const char* const kPagesBox = "编辑框_页数";
const char* const kRankingButton = "获取";
// Long enough that no download or collection finishes inside the longest pause before a stop.
constexpr auto kPictureLatency = std::chrono::milliseconds(200);
// Pauses between a start press's return and the stop press, in turn: before the first request,
// during the first transfers, between pictures.
constexpr int kStopAfterMs[] = {0, 5, 20, 50, 100, 250};
// A press whose job has not returned by then counts as hung and ends the soak.
constexpr qint64 kPressLimitMs = 60000;

int countEntries(const char* folder) {
    std::error_code ec;
    int n = 0;
    for (auto it = std::filesystem::directory_iterator(folder, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        ++n;
    }
    return n;
}

struct Sample {
    int threads = 0;
    int files = 0;
    double rssMiB = 0;
    double heapMiB = 0;  // bytes handed out by malloc and not yet freed
    // Resident once the allocator has given back the free pages it keeps: growth left here is
    // memory in use, not pages the per-thread arenas hold for reuse.
    double trimmedMiB = 0;
};

double rssMiB() {
    long pages = 0;
    long resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

Sample takeSample() {
    Sample s;
    s.threads = countEntries("/proc/self/task");
    s.files = countEntries("/proc/self/fd") - 1;  // less the listing's own descriptor
    s.rssMiB = rssMiB();
    s.heapMiB = double(mallinfo2().uordblks) / (1024.0 * 1024.0);
    malloc_trim(0);
    s.trimmedMiB = rssMiB();
    return s;
}

std::string loadAverage() {
    std::string a;
    std::string b;
    std::string c;
    std::ifstream("/proc/loadavg") >> a >> b >> c;
    return a + " " + b + " " + c;
}

struct PhaseResult {
    std::string name;
    int count = 0;
    Sample before;
    Sample after;
    double seconds = 0;
    std::vector<double> rssTrace;  // MiB at every tenth of the run
    std::string notes;
};

class Soak {
public:
    Soak(WindowHost& host, QMainWindow* window) : host_(host), window_(window) {}

    template <class W>
    W* find(const char* name) const {
        W* w = window_->findChild<W*>(QString::fromUtf8(name));
        if (!w) {
            std::fprintf(stderr, "soak: no widget named %s\n", name);
            std::exit(2);
        }
        return w;
    }

    // Runs the loop until done() holds; a hang ends the soak with a message.
    void waitFor(const std::function<bool()>& done, const char* what) {
        QElapsedTimer clock;
        clock.start();
        bool hung = false;
        RunLoopUntil([&] {
            hung = clock.elapsed() > kPressLimitMs;
            return hung || done();
        });
        if (hung) {
            std::fprintf(stderr, "soak: %s did not happen within %lld s\n", what,
                         static_cast<long long>(kPressLimitMs / 1000));
            std::exit(3);
        }
    }

    // Presses the button and waits until the press's job has returned.
    void press(const char* button) {
        find<QPushButton>(button)->click();
        waitFor([&] { return !host_.handlerRunning(button, Event::Clicked); }, button);
    }

    void pause(int ms) {
        if (ms > 0) {
            RunLoopUntil([clock = QElapsedTimer(), started = false, ms]() mutable {
                if (!started) {
                    clock.start();
                    started = true;
                }
                return clock.elapsed() >= ms;
            });
        }
    }

    // Lets every job end, the posted window calls and deferred deletions run, and the server
    // see the closed connections, then samples.
    Sample settle() {
        host_.jobs().waitIdle();
        pause(1500);
        host_.jobs().waitIdle();
        return takeSample();
    }

    // Closes every visible message box (none is expected); gives how many there were.
    int closeMessageBoxes() {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                std::printf("  message box: %s\n", box->text().toUtf8().constData());
                box->done(QMessageBox::Ok);
                ++n;
            }
        }
        return n;
    }

    // Runs one phase: warm-up presses, the sample before, `count` presses, the sample after.
    PhaseResult run(const char* name, int count, int warmUp, const std::function<void(int)>& once) {
        std::printf("%s: %d warm-up, then %d (load average %s)\n", name, warmUp, count,
                    loadAverage().c_str());
        for (int i = 0; i < warmUp; ++i) {
            once(i);
        }
        PhaseResult r;
        r.name = name;
        r.count = count;
        r.before = settle();
        r.rssTrace.push_back(r.before.rssMiB);
        QElapsedTimer clock;
        clock.start();
        const int tenth = std::max(1, count / 10);
        for (int i = 0; i < count; ++i) {
            once(warmUp + i);
            if ((i + 1) % tenth == 0) {
                r.rssTrace.push_back(rssMiB());
                std::printf("  %d/%d after %.0f s: %d threads, %.1f MiB resident\n", i + 1, count,
                            double(clock.elapsed()) / 1e3, countEntries("/proc/self/task"),
                            r.rssTrace.back());
            }
        }
        host_.jobs().waitIdle();
        r.seconds = double(clock.elapsed()) / 1e3;
        r.after = settle();
        if (const int boxes = closeMessageBoxes()) {
            r.notes += std::to_string(boxes) + " message boxes left open; ";
        }
        return r;
    }

private:
    WindowHost& host_;
    QMainWindow* window_;
};

void printTable(const std::vector<PhaseResult>& results) {
    std::printf("\n%-26s %6s %15s %15s %19s %19s %19s %9s\n", "phase", "count", "threads bef/aft",
                "files bef/aft", "RSS MiB bef/aft", "trimmed MiB bef/aft", "heap MiB bef/aft",
                "wall s");
    for (const PhaseResult& r : results) {
        std::printf("%-26s %6d %7d/%-7d %7d/%-7d %9.1f/%-9.1f %9.1f/%-9.1f %9.2f/%-9.2f %9.1f\n",
                    r.name.c_str(), r.count, r.before.threads, r.after.threads, r.before.files,
                    r.after.files, r.before.rssMiB, r.after.rssMiB, r.before.trimmedMiB,
                    r.after.trimmedMiB, r.before.heapMiB, r.after.heapMiB, r.seconds);
    }
    for (const PhaseResult& r : results) {
        std::printf("%s: RSS at each tenth (MiB):", r.name.c_str());
        for (double v : r.rssTrace) {
            std::printf(" %.1f", v);
        }
        std::printf("\n");
        if (!r.notes.empty()) {
            std::printf("  %s\n", r.notes.c_str());
        }
    }
}

int argument(int argc, char** argv, int index, int fallback) {
    return argc > index ? std::max(0, std::atoi(argv[index])) : fallback;
}

}  // namespace

int main(int argc, char** argv) {
    const int toggles = argument(argc, argv, 1, 2000);
    const int searches = argument(argc, argv, 2, 500);
    const int lookups = argument(argc, argv, 3, 500);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (geteuid() == 0) {
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);  // the engine refuses root otherwise
    }

    fake::Options options;
    options.keepLogInMemory = false;  // the server's own log would grow with every request
    fake::FakeMarketplace market(options);
    market.setLatency(fake::kPictures, kPictureLatency);
    std::atomic<long> picturesServed{0};
    market.setHandler(fake::kPictures, [&picturesServed](const fake::LoggedRequest&) {
        picturesServed.fetch_add(1, std::memory_order_relaxed);
        return std::optional<fake::Answer>();
    });
    fake::Item mediaItem = market.item(kMediaItemId);
    mediaItem.title = "soak " + std::to_string(::getpid());
    market.setItem(mediaItem);

    const bench::MarketEndpoints endpoints(market, "soak", true);

    prepareApplicationAttributes();
    QApplication app(argc, argv);
    QApplication::setApplicationName("quillet");
    SetWindowThreadId(std::this_thread::get_id());
    const std::filesystem::path programFolder(ProgramFolder());
    const std::filesystem::path mediaFolder = programFolder / ItemFolderName(mediaItem.title);
    const std::filesystem::path reviewFolder = programFolder / ("IMG" + std::string(kReviewItemId));

    const EventTable events = BuildEventTable();
    WindowHost host(events);
    QMainWindow* window = host.createMainWindow();
    Soak soak(host, window);
    soak.waitFor([&] { return host.started(); }, "the start");
    soak.pause(200);  // let the window settle

    std::printf("soak: %d presses of each toggle, %d searches, %d lookups; %d cores\n", toggles,
                searches, lookups, static_cast<int>(std::thread::hardware_concurrency()));
    if (const char* tunables = std::getenv("GLIBC_TUNABLES")) {
        std::printf("GLIBC_TUNABLES=%s\n", tunables);
    }
    std::vector<PhaseResult> results;

    // The picture download: an item fetched first, so each start has pictures to save.
    soak.find<QLineEdit>(kAddressBox)
        ->setText(QString::fromStdString(market.itemPageUrl(kMediaItemId, false)));
    soak.press(kFetchButton);
    if (soak.find<QLineEdit>(kTitleBox)->text().toStdString() != mediaItem.title) {
        std::fprintf(stderr, "soak: the item fetch failed\n");
        return 4;
    }
    auto* downloadButton = soak.find<QPushButton>(kDownloadButton);
    long servedBefore = picturesServed.load();
    results.push_back(soak.run("picture download toggle", toggles, 20, [&](int i) {
        soak.press(kDownloadButton);  // start
        soak.pause(kStopAfterMs[i % std::size(kStopAfterMs)]);
        soak.press(kDownloadButton);  // stop
        if (downloadButton->text() != QString::fromUtf8(kDownloadCaption)) {
            std::fprintf(stderr, "soak: the download caption reads %s after a stop\n",
                         downloadButton->text().toUtf8().constData());
            std::exit(5);
        }
    }));
    results.back().notes += std::to_string(picturesServed.load() - servedBefore) +
                            " pictures served to the download workers (warm-up included)";

    // The review collection. The list keeps every collected row, as it should; it is emptied
    // before each start so that only what the program leaks stays.
    soak.find<QLineEdit>(kReviewAddressBox)
        ->setText(QString::fromStdString(market.itemPageUrl(kReviewItemId, false)));
    auto* collectButton = soak.find<QPushButton>(kCollectButton);
    auto* reviewList = soak.find<QTreeWidget>(kReviewList);
    long rows = 0;
    servedBefore = picturesServed.load();
    results.push_back(soak.run("review collection toggle", toggles, 20, [&](int i) {
        rows += reviewList->topLevelItemCount();
        reviewList->clear();
        soak.press(kCollectButton);
        soak.pause(kStopAfterMs[i % std::size(kStopAfterMs)]);
        soak.press(kCollectButton);
        if (collectButton->text() != QString::fromUtf8(kCollectCaption)) {
            std::fprintf(stderr, "soak: the collect caption reads %s after a stop\n",
                         collectButton->text().toUtf8().constData());
            std::exit(5);
        }
    }));
    rows += reviewList->topLevelItemCount();
    results.back().notes += std::to_string(rows) + " review rows listed and " +
                            std::to_string(picturesServed.load() - servedBefore) +
                            " photos served before the stops (warm-up included)";

    // Searches of one page each.
    soak.find<QLineEdit>(kKeywordBox)->setText(QString::fromUtf8("连衣裙"));
    soak.find<QLineEdit>(kPagesBox)->setText("1");
    auto* rankingList = soak.find<QTreeWidget>(kRankingListView);
    int shortLists = 0;
    results.push_back(soak.run("ranking list search", searches, 5, [&](int) {
        soak.press(kRankingButton);
        if (rankingList->topLevelItemCount() != 20) {
            ++shortLists;
        }
    }));
    if (shortLists > 0) {
        results.back().notes += std::to_string(shortLists) + " searches listed other than 20 rows";
    }

    // Lookups, the two kinds in turn; each marks its end by writing its last label.
    soak.find<QLineEdit>(kAccountBox)->setText("verdict-safe");
    soak.find<QLineEdit>(kItemIdBox)->setText(kShelfItemId);
    int unanswered = 0;
    results.push_back(soak.run("lookup (report/listing)", lookups, 2, [&](int i) {
        const bool report = i % 2 == 0;
        auto* last = soak.find<QLabel>(report ? kLabelVerdict : kLabelDelisted);
        last->setText("-");
        soak.press(report ? kReportButton : kShelfButton);
        if (last->text() == "-") {
            ++unanswered;
        }
    }));
    if (unanswered > 0) {
        results.back().notes += std::to_string(unanswered) + " lookups wrote no answer";
    }

    printTable(results);
    std::printf("load average at the end: %s\n", loadAverage().c_str());

    host.shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(mediaFolder, ignored);
    std::filesystem::remove_all(reviewFolder, ignored);
    return 0;
}
