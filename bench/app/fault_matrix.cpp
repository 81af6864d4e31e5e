// Meets every feature with every fault the fake marketplace can play, through the real window
// (offscreen) with the program's own event table, and prints one line per pair: what the user
// saw (messages, rows, texts), how long the press took, the window loop's longest gap and 99th
// percentile beside an idle loop of the same run, the peak resident memory of the pair, and
// whether anything appeared outside the program's folder.
//   fault-matrix [feature-filter [fault-filter]]   (filters are substrings of the names)
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/event_bindings.h"
#include "fake-marketplace/fake_marketplace.h"
#include "loop_gaps.h"
#include "market_endpoints.h"
#include "ui/files.h"
#include "ui/qt/window_builder.h"
#include "ui/qt/window_host.h"

namespace {

using namespace quillet;
using namespace quillet::bench;
namespace fs = std::filesystem;
using Kind = fake::Fault::Kind;

// One fault to play. make builds a fresh fault each time it is called, so every endpoint of a
// feature gets its own copy. A null make means the pair fetches the fake's escaping item with no
// fault set, and main then pairs it only with features marked escaping. picturesOnly cases are
// paired only with features whose pictures flag is set.
struct FaultCase {
    std::string name;
    std::function<fake::Fault()> make;  // empty: the escaping item instead of a fault
    bool picturesOnly = false;
};

// One button under test. setUp fills the window for the given item id before the press, and
// outcome reads the result from the window afterwards. Fields after outcome may be left out of the
// table and keep their defaults.
struct Feature {
    std::string name;
    std::vector<std::string> endpoints;  // where the fault is played
    std::string button;
    bool worker;  // ends when its worker ends, not its press
    std::function<void(const std::string& id)> setUp;
    std::function<std::string()> outcome;  // what the user sees besides messages
    bool pictures = false;                 // the endpoints fetch pictures
    bool escaping = false;                 // meets the escaping item too
};

// Reads the VmHWM line of /proc/self/status. atol skips the blanks after the colon and stops at
// the unit, so the result is the peak in kilobytes, or 0 when the line is absent.
long peakRssKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return 0;
}

// Writing 5 to clear_refs resets the kernel's peak-resident mark. The peak read after a pair
// therefore covers that pair's press only, not earlier pairs.
void resetPeakRss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Lists the names directly inside a folder. A missing or unreadable folder gives an empty set, and
// an error partway through keeps the names read so far.
std::set<std::string> entries(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        names.insert(it->path().filename().string());
    }
    return names;
}

}  // namespace

int main(int argc, char** argv) {
    // An absent filter is the empty string, which find locates at position 0, so every feature and
    // fault passes.
    const std::string featureFilter = argc > 1 ? argv[1] : "";
    const std::string faultFilter = argc > 2 ? argv[2] : "";
    // Line buffering prints each pair's line as soon as it is finished, even when the output goes
    // to a pipe or file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // An overwrite flag of 0 keeps any value the caller already exported.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);

    fake::Options options;
    options.keepLogInMemory = false;
    fake::FakeMarketplace market(options);
    const bench::MarketEndpoints endpoints(market, "fault-matrix");

    prepareApplicationAttributes();
    QApplication app(argc, argv);
    EventTable events = BuildEventTable();
    WindowHost host(events);
    host.setBrowserOpener([](const std::string&) {});
    QMainWindow* window = host.createMainWindow();
    // No button is pressed until the host reports that it has started.
    RunLoopUntil([&host] { return host.started(); });

    const auto type = [window](const char* box, const std::string& text) {
        window->findChild<QLineEdit*>(QString::fromUtf8(box))
            ->setText(QString::fromStdString(text));
    };
    // Tries a line edit, then a push button, then any widget's "text" property. A name that
    // matches no widget yields an empty string.
    const auto text = [window](const char* control) {
        auto* w = window->findChild<QWidget*>(QString::fromUtf8(control));
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            return edit->text().toStdString();
        }
        if (auto* button = qobject_cast<QPushButton*>(w)) {
            return button->text().toStdString();
        }
        return w ? w->property("text").toString().toStdString() : std::string();
    };
    const auto rows = [window](const char* list) {
        return std::to_string(
            window->findChild<QTreeWidget*>(QString::fromUtf8(list))->topLevelItemCount());
    };
    const auto setCaption = [window](const char* button, const char* caption) {
        window->findChild<QPushButton*>(QString::fromUtf8(button))
            ->setText(QString::fromUtf8(caption));
    };
    const auto clear = [window](const char* list) {
        window->findChild<QTreeWidget*>(QString::fromUtf8(list))->clear();
    };
    const std::string taobaoItem = "600000000123";

    // Each entry's fields are, in order: name, endpoints, button, worker, setUp, outcome,
    // pictures, escaping.
    std::vector<Feature> features = {
        {"ranking list",
         {fake::kMobileSearch},
         "获取",
         false,
         [&](const std::string&) {
             clear("超级列表框_排名");
             type("编辑框_关键词", "连衣裙");
             type("编辑框_页数", "2");
         },
         [&] { return "rows " + rows("超级列表框_排名"); }},
        {"suggestions",
         {fake::kSuggest},
         "按钮搜索",
         true,  // the hot-tag job is a worker of the press
         [&](const std::string&) { type("编辑框1", "连衣裙"); },
         [&] { return "words " + rows("超级列表框1"); }},
        {"item fetch",
         {fake::kTaobaoItem},
         "按钮_获取信息",
         false,
         [&](const std::string& id) { type("编辑框_网站链接", market.itemPageUrl(id, false)); },
         [&] { return "title \"" + text("编辑框_标题") + "\""; }},
        {"item pictures",
         {fake::kPictures},
         "按钮_获取信息",
         false,
         [&](const std::string& id) { type("编辑框_网站链接", market.itemPageUrl(id, false)); },
         [&] { return "title \"" + text("编辑框_标题") + "\""; },
         true},
        {"picture download",
         {fake::kPictures, fake::kDescription},
         "按钮_下载图片",
         true,
         [&](const std::string& id) {
             // A clean fetch first: the download saves what the fetch found.
             market.clearFaults();
             // The download works from what a fetch found, so the fetch runs clean first. The wait
             // ends only when the fetch's click handler has returned. The caption is then set so
             // that the download button starts fresh on each pair.
             type("编辑框_网站链接", market.itemPageUrl(id, false));
             window->findChild<QPushButton*>("按钮_获取信息")->click();
             RunLoopUntil([&] { return !host.handlerRunning("按钮_获取信息", Event::Clicked); });
             setCaption("按钮_下载图片", "下载图片");
         },
         [&] { return text("标签1") + " " + text("标签2"); },
         true,
         true},
        {"review collection",
         {fake::kTaobaoRate, fake::kPictures, fake::kDesktopSearch},
         "按钮_开始采集",
         true,
         [&](const std::string& id) {
             // Rows left by the previous pair are removed, so the reported count covers this press
             // alone.
             clear("超级列表框_评价");
             type("编辑框_产品地址", market.itemPageUrl(id, false));
             setCaption("按钮_开始采集", "开始采集");
         },
         [&] {
             return "rows " + rows("超级列表框_评价") + " price \"" + text("编辑框_折后价") + "\"";
         },
         true,
         true},
        {"reputation report",
         {fake::kLookupService},
         "按钮1",
         false,
         [&](const std::string&) { type("编辑框_信誉", "verdict-safe"); },
         [&] { return "verdict \"" + text("透明标签终结") + "\""; }},
        {"listing times",
         {fake::kLookupService},
         "按钮_ww1",
         false,
         [&](const std::string& id) { type("编辑框产品链接", id); },
         [&] { return "done"; }},
    };

    // A fault with only its kind set; every other field keeps its default.
    const auto faultOf = [](Kind kind) {
        fake::Fault f;
        f.kind = kind;
        return f;
    };
    const std::vector<FaultCase> faults = {
        {"none", [] { return fake::Fault{}; }},
        {"300 MiB, length announced", [&] { return faultOf(Kind::HugeBody); }},
        {"300 MiB, chunked",
         [&] {
             fake::Fault f = faultOf(Kind::HugeBody);
             f.announceLength = false;
             return f;
         }},
        {"redirect loop", [&] { return faultOf(Kind::RedirectLoop); }},
        {"never answers",
         [&] {
             fake::Fault f = faultOf(Kind::NeverAnswer);
             f.stallFor = std::chrono::minutes(10);
             return f;
         }},
        {"reset mid-body", [&] { return faultOf(Kind::ResetMidBody); }},
        {"1 byte a second",
         [&] {
             fake::Fault f = faultOf(Kind::TrickleBody);
             f.interval = std::chrono::seconds(1);
             f.pieceBytes = 1;
             return f;
         }},
        {"login page", [&] { return faultOf(Kind::LoginPage); }},
        {"verify page", [&] { return faultOf(Kind::VerifyPage); }},
        {"picture is HTML", [&] { return faultOf(Kind::PictureIsHtml); }, true},
        {"escaping item", nullptr},
    };

    const fs::path programFolder = ProgramFolder();
    const std::vector<fs::path> outside = {programFolder.parent_path(), "/tmp",
                                           fs::temp_directory_path()};
    std::printf(
        "fault-matrix: feature | fault | seconds | saw | loop p99/longest loaded vs idle "
        "(ms) | peak RSS MiB | written outside\n");
    for (const Feature& feature : features) {
        if (feature.name.find(featureFilter) == std::string::npos) {
            continue;
        }
        for (const FaultCase& fault : faults) {
            // A pair is skipped when its fault name misses the filter, when a picture-only fault
            // meets a feature without pictures, or when the escaping case meets a feature not
            // marked escaping.
            if (fault.name.find(faultFilter) == std::string::npos ||
                (fault.picturesOnly && !feature.pictures) || (!fault.make && !feature.escaping)) {
                continue;
            }
            const std::string id = fault.make ? taobaoItem : fake::kEscapingItemId;
            // setUp runs before faults are set, so any request it makes itself, such as the
            // picture download's preparatory fetch, is never faulted.
            feature.setUp(id);
            market.clearFaults();
            // The "none" case sets no fault, leaving it as the clean baseline for each feature.
            if (fault.make && fault.name != "none") {
                for (const std::string& endpoint : feature.endpoints) {
                    // make is called once per endpoint so that each endpoint receives its own
                    // Fault object.
                    fake::Fault f = fault.make();
                    f.times = -1;
                    market.setFault(endpoint, f);
                }
            }
            // Folder listings are taken just before the press, so new names found afterwards can
            // be charged to this pair.
            std::vector<std::set<std::string>> before;
            for (const fs::path& folder : outside) {
                before.push_back(entries(folder));
            }
            const std::set<std::string> programBefore = entries(programFolder);
            resetPeakRss();
            std::vector<std::string> seen;
            window->findChild<QPushButton*>(QString::fromStdString(feature.button))->click();
            // Each pass clicks Ok on every visible message box and records its title and text, so
            // a modal box cannot hold the run. The run ends once the button's click handler has
            // returned and, for worker features, the job queue is idle.
            const auto ended = [&] {
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                        seen.push_back(box->windowTitle().toStdString() + " " +
                                       box->text().toStdString());
                        box->button(QMessageBox::Ok)->click();
                    }
                }
                return !host.handlerRunning(feature.button, Event::Clicked) &&
                       (!feature.worker || host.jobs().idle());
            };
            const LoopRun load = RunLoopUntil(ended);
            const long peakKb = peakRssKb();
            // An idle loop of the same length, in the same process, gives the gap figures the
            // loaded loop is compared with.
            const LoopRun idle = RunIdleLoop(load.seconds);
            const GapStats l = StatsOf(load);
            const GapStats i = StatsOf(idle);

            std::string written;
            for (std::size_t k = 0; k < outside.size(); ++k) {
                // A name counts as written outside only if it was absent before the press.
                // Prefixes used by other processes are excluded.
                for (const std::string& name : entries(outside[k])) {
                    // Names under /tmp that the compilers of other builds come and go with are
                    // no writes of the program.
                    if (!before[k].count(name) && name.rfind("quillet-", 0) != 0 &&
                        name.rfind("cc", 0) != 0 && name.rfind("runtime-", 0) != 0) {
                        written += (outside[k] / name).string() + " ";
                    }
                }
            }
            // New entries in the program folder are deleted rather than reported, so every pair
            // starts from the same folder contents.
            for (const std::string& name : entries(programFolder)) {
                if (!programBefore.count(name)) {
                    fs::remove_all(programFolder / name);
                }
            }
            std::string saw = feature.outcome();
            for (const std::string& message : seen) {
                saw += "; message \"" + message + "\"";
            }
            // The peak is converted from kilobytes to MiB. When no new names appeared, the last
            // column reads "nothing".
            std::printf("%s | %s | %.1f | %s | %.1f/%.1f vs %.1f/%.1f | %.0f | %s\n",
                        feature.name.c_str(), fault.name.c_str(), load.seconds, saw.c_str(), l.p99,
                        l.longest, i.p99, i.longest, peakKb / 1024.0,
                        written.empty() ? "nothing" : written.c_str());
        }
    }
    market.clearFaults();
    host.shutdown();
    return 0;
}
