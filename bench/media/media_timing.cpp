// Times the product media page through the real window (offscreen) against the fake
// marketplace with 200 ms of latency per picture:
//   1. wall time of the fetch of 20 main pictures and of the download of 40 pictures (20 main,
//      20 detail), one picture after the other and with kPicturesInFlight at once, and their
//      ratio;
//   2. how the window thread's event loop keeps up during both.
// The loop is measured as the gaps between ticks of a 1 ms timer on the window thread. This
// VM's own noise shows as gaps of tens of ms in a loop with nothing to do, so each loaded run
// is followed by an idle run of the same loop for the same time, and the two are reported side
// by side: median, 99th percentile and longest gap.
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fake-marketplace/fake_marketplace.h"
#include "loop_gaps.h"
#include "market_endpoints.h"
#include "media/handlers.h"
#include "media/media.h"
#include "media/product_page.h"
#include "ui/files.h"
#include "ui/qt/picture_box.h"
#include "ui/qt/window_builder.h"
#include "ui/qt/window_host.h"

namespace {

using namespace quillet;
using namespace quillet::bench;

constexpr int kMainPictures = 20;
constexpr int kDetailPictures = 20;
constexpr auto kLatency = std::chrono::milliseconds(200);
const char* const kItemId = "630000000020";

template <class W>
W* find(QMainWindow* window, const char* name) {
    return window->findChild<W*>(QString::fromUtf8(name));
}

// The runs of one phase: wall times, and the loop gaps loaded and idle.
struct Phase {
    std::vector<double> seconds;
    LoopRun loaded;  // every loaded run's gaps, one after the other
    LoopRun idle;

    std::vector<double> longestBeforeEndMs;  // per loaded run

    void add(const LoopRun& load, const LoopRun& rest) {
        seconds.push_back(load.seconds);
        longestBeforeEndMs.push_back(load.seconds * 1e3 - load.longestEndMs);
        AppendRun(loaded, load);
        AppendRun(idle, rest);
    }
    void report(const char* name, int inFlight) const {
        std::printf("%s, %d in flight: median %.3f s (min %.3f, max %.3f)\n", name, inFlight,
                    Median(seconds), *std::min_element(seconds.begin(), seconds.end()),
                    *std::max_element(seconds.begin(), seconds.end()));
        PrintLoopGaps(loaded, idle);
        std::printf("  each loaded run's longest gap ended this long before the run's end:");
        for (double ms : longestBeforeEndMs) {
            std::printf(" %.0f ms", ms);
        }
        std::printf("\n");
    }
};

QMessageBox* visibleMessage(const char* text) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w);
            box && box->isVisible() && box->text() == QString::fromUtf8(text)) {
            return box;
        }
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    fake::FakeMarketplace market;
    market.setLatency(fake::kPictures, kLatency);
    fake::Item item = market.item(kItemId);
    item.title = "media-timing " + std::to_string(::getpid());
    item.mainPictures = kMainPictures;
    item.detailPictures = kDetailPictures;
    market.setItem(item);
    const bench::MarketEndpoints endpoints(market, "media-timing");
    const std::filesystem::path itemFolder =
        std::filesystem::path(ProgramFolder()) / ItemFolderName(item.title);

    prepareApplicationAttributes();
    QApplication app(argc, argv);
    std::atomic<int> inFlight{kPicturesInFlight};
    auto state = std::make_shared<MediaState>();
    EventTable events;
    events.bind(kFetchButton, Event::Clicked,
                [&](Ui& ui) { FetchItem(ui, *state, inFlight.load()); });
    events.bind(kDownloadButton, Event::Clicked, [&](Ui& ui) {
        const int n = inFlight.load();
        ToggleWorker(ui, kDownloadButton, kDownloadCaption, kStopDownloadCaption,
                     state->downloadWorker(),
                     [state, n](Ui& worker) { DownloadPictures(worker, *state, n); });
    });
    WindowHost host(events);
    QMainWindow* window = host.createMainWindow();
    RunLoopUntil([&host] { return host.started(); });
    RunLoopUntil([n = 0]() mutable { return ++n > 50; });  // let the window settle
    {
        // The first message box of a process loads its style and icons; no part of a run.
        QMessageBox warmUp(QMessageBox::Information, "", "", QMessageBox::Ok, window);
        warmUp.show();
        RunLoopUntil([n = 0]() mutable { return ++n > 20; });
    }

    auto* label = find<QLabel>(window, kProgressLabel);
    auto* downloadButton = find<QPushButton>(window, kDownloadButton);
    auto* box = find<PictureBox>(window, kPictureBox);
    find<QLineEdit>(window, kAddressBox)
        ->setText(QString::fromStdString(market.itemPageUrl(kItemId, false)));
    const QString lastProgress = QString::fromStdString(FetchProgressText(kMainPictures));

    std::printf(
        "media-timing: %d main and %d detail pictures, %lld ms latency per picture, %d "
        "runs each\n",
        kMainPictures, kDetailPictures, static_cast<long long>(kLatency.count()), runs);
    double fetchMedian[2] = {0, 0};
    double downloadMedian[2] = {0, 0};
    for (int mode = 0; mode < 2; ++mode) {
        inFlight = mode == 0 ? 1 : kPicturesInFlight;
        Phase fetch;
        Phase download;
        for (int r = 0; r < runs; ++r) {
            label->setText("");
            find<QPushButton>(window, kFetchButton)->click();
            // Picture 1 shown again after the hidden progress line is the fetch's last window call,
            // so the job can be waited for then.
            const LoopRun load = RunLoopUntil([&] {
                return label->isHidden() && label->text() == lastProgress &&
                       box->bytes().toStdString() == state->picture(1);
            });
            host.jobs().waitIdle();
            fetch.add(load, RunIdleLoop(load.seconds));

            downloadButton->setText(QString::fromUtf8(kDownloadCaption));
            downloadButton->click();
            const LoopRun saving =
                RunLoopUntil([] { return visibleMessage(kDownloadDone) != nullptr; });
            visibleMessage(kDownloadDone)->button(QMessageBox::Ok)->click();
            RunLoopUntil([n = 0]() mutable { return ++n > 5; });
            host.jobs().waitIdle();
            download.add(saving, RunIdleLoop(saving.seconds));
            const auto saved =
                std::distance(std::filesystem::recursive_directory_iterator(itemFolder),
                              std::filesystem::recursive_directory_iterator());
            if (saved != 2 + kMainPictures + kDetailPictures) {
                std::printf("  unexpected: %ld entries saved\n", static_cast<long>(saved));
            }
            std::filesystem::remove_all(itemFolder);
        }
        fetch.report("fetch of 20 main pictures", inFlight);
        download.report("download of 40 pictures", inFlight);
        fetchMedian[mode] = Median(fetch.seconds);
        downloadMedian[mode] = Median(download.seconds);
    }
    std::printf("fetch: %.2fx of one at a time; download: %.2fx of one at a time (goal <= 0.35)\n",
                fetchMedian[1] / fetchMedian[0], downloadMedian[1] / downloadMedian[0]);

    host.shutdown();
    return 0;
}
