// Memory and time under a hostile server: each scenario starts the fake marketplace program
// with one fault, presses one button of the real window (offscreen) with the real handlers
// bound, and reports how long the press took and the process's peak resident memory (VmHWM)
// beside its resident memory before the press. The goal is a peak under 600 MB whatever the
// server sends. A scenario runs in a process of its own, so that each peak is its own; one
// whose memory passes 2 GB is ended there and reported as such.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QTreeWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "loop_gaps.h"
#include "media/handlers.h"
#include "media/media.h"
#include "net/endpoints.h"
#include "search/handlers.h"
#include "ui/qt/window_builder.h"
#include "ui/qt/window_host.h"

extern char** environ;

namespace {

using namespace quillet;
using namespace quillet::bench;

// A peak VmHWM below this many MB counts as within goal.
constexpr double kGoalMb = 600;
// While the press runs, VmRSS is read on every wait pass; past this many MB the wait stops and the
// scenario exits with status 3.
constexpr double kGiveUpMb = 2048;
// Pages asked of the ranking search unless a scenario gives its own count, as the trickle search
// does with 4.
constexpr int kSearchPages = 8;
const char* const kMediaItem = "600000000025";  // more main pictures than there are slots

struct Scenario {
    const char* name;
    const char* fault;  // --fault of the fake marketplace program
    bool search;        // the ranking list; otherwise the media fetch
    int pages = kSearchPages;
};

// main runs the first entry whose name equals its argument, so each name is also the command-line
// name of its scenario.
const Scenario kScenarios[] = {
    {"search, 300 MiB announced", "mobile_search=huge", true},
    {"search, 300 MiB chunked", "mobile_search=huge,chunked", true},
    {"search, 200 MiB announced", "mobile_search=huge,bytes=209715200", true},
    {"search, 200 MiB chunked", "mobile_search=huge,chunked,bytes=209715200", true},
    {"media, 300 MiB announced", "pictures=huge", false},
    {"media, 300 MiB chunked", "pictures=huge,chunked", false},
    {"media, 200 MiB chunked", "pictures=huge,chunked,bytes=209715200", false},
    {"search, 1 byte/s trickle, 4 pages", "mobile_search=trickle", true, 4},
    {"media, one picture 1 byte/s trickle", "pictures=trickle,times=1", false},
};

// A field of /proc/self/status in MB.
double statusMb(const char* field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        // Matches the field only at the start of a line; the kB figure after it becomes MB, so
        // "VmRSS:  204800 kB" gives 200.
        if (line.rfind(field, 0) == 0) {
            return std::atof(line.c_str() + std::strlen(field)) / 1024.0;
        }
    }
    // A field that is not found reads as 0 MB.
    return 0;
}

template <class W>
W* find(QMainWindow* window, const char* name) {
    // Looks the widget up by object name among all the window's descendants of type W.
    return window->findChild<W*>(QString::fromUtf8(name));
}

// Starts the fake server with the scenario's fault, points the endpoints at it, builds the window
// with the search and media handlers, presses one button and prints one result line; main runs it
// in a process of its own, so the memory figures cover this scenario alone.
int runScenario(const Scenario& scenario, int argc, char** argv) {
    const auto endpoints = std::filesystem::temp_directory_path() /
                           ("quillet-hostile-" + std::to_string(::getpid()) + ".txt");
    int out[2];
    if (::pipe(out) != 0) {
        return 1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // Port 0 leaves the port to the server, which writes its addresses to a per-process temporary
    // file read back below.
    std::vector<std::string> args = {QUILLET_FAKE_MARKETPLACE_PROGRAM,
                                     "--port",
                                     "0",
                                     "--endpoints-file",
                                     endpoints.string(),
                                     "--fault",
                                     scenario.fault};
    std::vector<char*> serverArgv;
    for (auto& a : args) {
        serverArgv.push_back(a.data());
    }
    serverArgv.push_back(nullptr);
    pid_t server = 0;
    if (posix_spawn(&server, serverArgv[0], &actions, nullptr, serverArgv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", serverArgv[0]);
        return 1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string line;
    char c = 0;
    // Reads one byte at a time up to the first newline, so only the server's first line is
    // consumed.
    while (::read(out[0], &c, 1) == 1 && c != '\n') {
        line.push_back(c);
    }
    ::close(out[0]);
    if (line.rfind("listening on ", 0) != 0) {
        std::fprintf(stderr, "the fake marketplace did not start: %s\n", line.c_str());
        return 1;
    }
    // The endpoint table is reloaded after the variable is set, so the handlers use the fake
    // server's addresses.
    setenv("QUILLET_ENDPOINTS", endpoints.c_str(), 1);
    ReloadEndpoints();
    std::string itemPage;
    {
        std::ifstream in(endpoints);
        for (std::string entry; std::getline(in, entry);) {
            // 12 is the length of "taobao_item="; the last such entry wins, and itemPage stays
            // empty if there is none.
            if (entry.rfind("taobao_item=", 0) == 0) {
                itemPage = entry.substr(12) + "/item.htm?id=" + kMediaItem;
            }
        }
    }

    // The 0 keeps a platform already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    prepareApplicationAttributes();
    QApplication app(argc, argv);
    EventTable events;
    BindSearchHandlers(events);
    BindMediaHandlers(events);
    WindowHost host(events);
    QMainWindow* window = host.createMainWindow();
    // Waits for the host to start, then lets 50 more loop ticks pass before the press.
    RunLoopUntil([&host] { return host.started(); });
    RunLoopTicks(50);

    const char* button = scenario.search ? "获取" : kFetchButton;
    if (scenario.search) {
        find<QLineEdit>(window, "编辑框_关键词")->setText(QString::fromUtf8("连衣裙"));
        find<QLineEdit>(window, "编辑框_页数")->setText(QString::number(scenario.pages));
    } else {
        find<QLineEdit>(window, kAddressBox)->setText(QString::fromStdString(itemPage));
    }
    // Resident memory just before the press, printed beside the peak as its baseline.
    const double before = statusMb("VmRSS:");
    bool gaveUp = false;
    const auto start = std::chrono::steady_clock::now();
    host.dispatch(button, Event::Clicked);
    // The wait ends when the click handler is no longer running, or once memory passes the give-up
    // mark.
    RunLoopUntil([&] {
        if (statusMb("VmRSS:") > kGiveUpMb) {
            gaveUp = true;
        }
        return gaveUp || !host.handlerRunning(button, Event::Clicked);
    });
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // VmHWM is the highest resident size the process has reached so far, start-up included.
    const double peak = statusMb("VmHWM:");
    std::string outcome;
    if (scenario.search) {
        outcome = std::to_string(find<QTreeWidget>(window, kRankingListView)->topLevelItemCount()) +
                  " rows listed";
    } else {
        outcome = "title \"" + find<QLineEdit>(window, kTitleBox)->text().toStdString() + "\"";
    }
    std::printf("%-38s %8.1f s  before %6.0f MB  peak %6.0f MB  %s  %s\n", scenario.name, seconds,
                before, peak,
                gaveUp ? "GAVE UP past 2 GB" : (peak < kGoalMb ? "within goal" : "OVER GOAL"),
                outcome.c_str());
    std::fflush(stdout);

    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    std::filesystem::remove(endpoints);
    if (gaveUp) {
        std::_Exit(3);  // a job may still hold the memory; no orderly end is needed
    }
    // Reached only when the scenario did not give up.
    host.shutdown();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // With an argument, runs only the scenario of that exact name; an unknown name lists the names
    // and returns 2.
    if (argc > 1) {
        for (const Scenario& scenario : kScenarios) {
            if (std::strcmp(argv[1], scenario.name) == 0) {
                return runScenario(scenario, argc, argv);
            }
        }
        std::fprintf(stderr, "hostile-memory: no scenario \"%s\"; they are:\n", argv[1]);
        for (const Scenario& scenario : kScenarios) {
            std::fprintf(stderr, "  %s\n", scenario.name);
        }
        return 2;
    }
    std::printf("hostile-memory: peak resident memory (goal under %.0f MB) and press time\n",
                kGoalMb);
    // Flushed before the children start, so the header comes ahead of their lines on the shared
    // stdout.
    std::fflush(stdout);
    for (const Scenario& scenario : kScenarios) {
        // Each scenario runs in a fresh copy of this program, one after another, with its name as
        // the only argument.
        std::vector<char*> childArgv = {argv[0], const_cast<char*>(scenario.name), nullptr};
        pid_t child = 0;
        if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, childArgv.data(), environ) !=
            0) {
            return 1;
        }
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    // Returns 0 however the scenarios ended.
    return 0;
}
