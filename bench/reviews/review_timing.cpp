// Times the review collection through the real window (offscreen) against the fake marketplace
// with 100 ms of latency on every request:
//   1. wall time of the collection of 60 reviews with 120 photos, the photos one after the other
//      and kPhotosInFlight at once, and their ratio;
//   2. how the window thread's event loop keeps up while the rows arrive, beside an idle run of
//      the same loop for the same time (this VM's own noise is tens of ms);
//   3. how long a stop takes, from the press to the worker's end, in the middle of a photo.
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fake-marketplace/fake_marketplace.h"
#include "loop_gaps.h"
#include "market_endpoints.h"
#include "reviews/handlers.h"
#include "reviews/reviews.h"
#include "ui/files.h"
#include "ui/qt/window_builder.h"
#include "ui/qt/window_host.h"

namespace {

using namespace quillet;
using namespace quillet::bench;

constexpr int kReviews = 60;
constexpr int kPhotosPerReview = 2;
constexpr auto kLatency = std::chrono::milliseconds(100);
const char* const kItemId = "640000000060";

template <class W>
W* find(QMainWindow* window, const char* name) {
    return window->findChild<W*>(QString::fromUtf8(name));
}

void report(const char* name, int inFlight, const std::vector<double>& seconds,
            const LoopRun& loaded, const LoopRun& idle) {
    std::printf("%s, %d in flight: median %.3f s (min %.3f, max %.3f)\n", name, inFlight,
                Median(seconds), *std::min_element(seconds.begin(), seconds.end()),
                *std::max_element(seconds.begin(), seconds.end()));
    PrintLoopGaps(loaded, idle);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    fake::Options options;
    options.latency = kLatency;
    fake::FakeMarketplace market(options);
    const std::string base = market.baseUrl(fake::kPictures);
    const std::string photoBase = base.substr(base.find("//")) + "/imgextra/i3/O1CN01r";
    fake::ReviewScript script;
    for (int page = 0; page < kReviews / 20; ++page) {
        fake::ReviewPage p;
        for (int i = 1; i <= 20; ++i) {
            const int n = page * 20 + i;
            fake::Review review{"评价 " + std::to_string(n) + " 质量很好👍", {}};
            for (int j = 1; j <= kPhotosPerReview; ++j) {
                review.photos.push_back(photoBase + std::to_string(n * 10 + j) +
                                        (j % 2 ? "_a.jpg" : "_b.png"));
            }
            p.reviews.push_back(review);
        }
        script.pages.push_back(p);
    }
    script.total = kReviews - 1;  // three pages of 20
    market.setReviews(kItemId, script);
    const bench::MarketEndpoints endpoints(market, "review-timing");
    const std::filesystem::path folder =
        std::filesystem::path(ProgramFolder()) / ("IMG" + std::string(kItemId));

    prepareApplicationAttributes();
    QApplication app(argc, argv);
    std::atomic<int> inFlight{kPhotosInFlight};
    auto state = std::make_shared<ReviewState>();
    EventTable events;
    events.bind(kCollectButton, Event::Clicked,
                [&](Ui& ui) { ToggleCollection(ui, state, {.photosInFlight = inFlight.load()}); });
    WindowHost host(events);
    QMainWindow* window = host.createMainWindow();
    RunLoopUntil([&host] { return host.started(); });
    RunLoopUntil([n = 0]() mutable { return ++n > 50; });  // let the window settle

    auto* button = find<QPushButton>(window, kCollectButton);
    auto* list = find<QTreeWidget>(window, kReviewList);
    find<QLineEdit>(window, kReviewAddressBox)
        ->setText(QString::fromStdString(market.itemPageUrl(kItemId, false)));
    const auto start = [&] {
        list->clear();
        std::filesystem::remove_all(folder);
        button->setText(QString::fromUtf8(kCollectCaption));
        button->click();
    };
    const auto workerEnded = [&] {
        const WorkerHandle handle = state->reviewWorker().get();
        return handle != 0 && !host.jobs().running(handle) &&
               button->text() == QString::fromUtf8(kStopCollectCaption);
    };

    std::printf(
        "review-timing: %d reviews with %d photos, %lld ms latency per request, %d runs "
        "each\n",
        kReviews, kReviews * kPhotosPerReview, static_cast<long long>(kLatency.count()), runs);
    double median[2] = {0, 0};
    for (int mode = 0; mode < 2; ++mode) {
        inFlight = mode == 0 ? 1 : kPhotosInFlight;
        std::vector<double> seconds;
        LoopRun loaded;
        LoopRun idle;
        for (int r = 0; r < runs; ++r) {
            state->reviewWorker().set(0);
            start();
            const LoopRun load = RunLoopUntil(workerEnded);
            seconds.push_back(load.seconds);
            AppendRun(loaded, load);
            AppendRun(idle, RunIdleLoop(load.seconds));
            const auto files = std::distance(std::filesystem::recursive_directory_iterator(folder),
                                             std::filesystem::recursive_directory_iterator());
            if (list->topLevelItemCount() != kReviews ||
                files != kReviews + kReviews * kPhotosPerReview) {
                std::printf("  unexpected: %d rows, %ld entries saved\n", list->topLevelItemCount(),
                            static_cast<long>(files));
            }
        }
        report("collection", inFlight, seconds, loaded, idle);
        median[mode] = Median(seconds);
    }
    std::printf("collection: %.2fx of one photo at a time (goal <= 0.4)\n", median[1] / median[0]);

    // A stop in the middle: the press's job sets the flag, the worker unwinds at its next
    // request, file write or window call, and a transfer in progress is aborted.
    std::vector<double> stopMs;
    for (int r = 0; r < runs; ++r) {
        state->reviewWorker().set(0);
        start();
        RunLoopUntil([&] { return list->topLevelItemCount() >= 10 + 5 * r; });
        const auto pressed = std::chrono::steady_clock::now();
        button->click();
        const WorkerHandle handle = state->reviewWorker().get();
        RunLoopUntil([&] { return !host.jobs().running(handle); });
        stopMs.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - pressed)
                .count());
    }
    std::printf("stop: press to worker end, median %.1f ms (max %.1f; goal <= 100)\n",
                Median(stopMs), *std::max_element(stopMs.begin(), stopMs.end()));

    std::filesystem::remove_all(folder);
    host.shutdown();
    return 0;
}
