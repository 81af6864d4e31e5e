/*
 * Carries out `quillet track`. RunTrackCommand parses the action and its options, checks that they
 * fit together and reads the pair before anything is opened, so a usage error never touches the
 * settings or the history. It then makes the program context, puts its network in force for this
 * thread and opens the history, and one helper per action works on that store. Every store result
 * passes through failed, which prints the history's error so the caller can return kTrackNoStore.
 * Output is tab-separated text, a JSON array, or CSV from the export writer; a run's alerts follow
 * its checks.
 */
#include "app/track_command.h"

#include <unistd.h>
#include <QCommandLineParser>
#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "alert/run_alerts.h"
#include "app/alert_channels.h"
#include "app/command_line.h"
#include "app/program_context.h"
#include "export/table.h"
#include "track/rivals.h"
#include "track/run_checks.h"
#include "track/track.h"
#include "track/track_rules.h"

namespace quillet {

namespace {

constexpr const char* kUsage =
    "Usage: quillet track add KEYWORD ITEM_ID [--paid]\n"
    "       quillet track remove KEYWORD ITEM_ID [--paid]\n"
    "       quillet track list [--json]\n"
    "       quillet track run [--json]\n"
    "       quillet track history [KEYWORD ITEM_ID] [--paid] [--since YYYY-MM-DD] [--csv | "
    "--json]\n"
    "       quillet track rivals KEYWORD ITEM_ID [--paid] [--date YYYY-MM-DD] [--csv | --json]\n"
    "         (the results kept with that day's newest check, today by default; nothing when\n"
    "         the pair was not checked that day)\n";

// Writes the problem followed by the full usage text on stderr, and returns kUsageError (2).
int usageError(const std::string& what) {
    WriteErr("quillet track: " + what + "\n" + kUsage);
    return kUsageError;
}

std::int64_t now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

std::string utf8(const QString& text) {
    return text.toUtf8().toStdString();
}

// One line of a check for people: the pair, the latest rank text and when.
std::string checkLine(const CheckRecord& check) {
    // Tab-separated fields: keyword, item id, kind name, latest rank text and the local time of
    // the check to the minute.
    return check.pair.keyword + "\t" + check.pair.itemId + "\t" + KindName(check.pair.kind) + "\t" +
           LatestRankText(check) + "\t" + LocalMinuteText(check.checkedAt) + "\n";
}

// A failure after the open: the history is there, one of its reads or writes failed.
bool failed(const std::string& error) {
    // An empty error means success: nothing is printed and false is returned, so each caller can
    // write `if (failed(x)) return kTrackNoStore;`.
    if (!error.empty()) {
        WriteErr("quillet track: " + std::string(kHistoryFailed) + error + "\n");
    }
    return !error.empty();
}

template <class T>
bool failed(const Stored<T>& result) {
    return failed(result.error);
}

// The pair named by the two positional arguments after the action.
std::optional<RankPair> pairOf(const QStringList& positional, bool paid, std::string& problem) {
    // value(1) and value(2) are the keyword and item id, and value(0) is the action.
    // ReadWatchInput's problem text is handed back through the out parameter.
    const WatchInput input = ReadWatchInput(utf8(positional.value(1)), utf8(positional.value(2)),
                                            paid ? RankKind::Paid : RankKind::Organic);
    problem = input.problem;
    return input.pair;
}

int add(HistoryStore& store, const RankPair& pair) {
    // added.value tells whether the pair was new. A pair already watched still exits 0, with a
    // different message.
    const auto added = store.addWatch(pair);
    if (failed(added)) {
        return kTrackNoStore;
    }
    WriteOut(std::string(added.value ? "已加入跟踪：" : "已在跟踪：") + pair.keyword + "\t" +
             pair.itemId + "\t" + KindName(pair.kind) + "\n");
    return 0;
}

int remove(HistoryStore& store, const RankPair& pair) {
    // Removing a pair that is not watched is not an error: the command prints a different message
    // and exits 0.
    const auto removed = store.removeWatch(pair);
    if (failed(removed)) {
        return kTrackNoStore;
    }
    WriteOut(std::string(removed.value ? "已删除跟踪：" : "未在跟踪：") + pair.keyword + "\t" +
             pair.itemId + "\t" + KindName(pair.kind) + "\n");
    return 0;
}

int list(HistoryStore& store, bool json) {
    // The figures are taken relative to the start of today in local time.
    const auto figures = store.figures(LocalDayStart(now()));
    if (failed(figures)) {
        return kTrackNoStore;
    }
    std::vector<std::string> objects;
    std::string text;
    for (const WatchFigures& f : figures.value) {
        objects.push_back(WatchJson(f));
        const WatchRowTexts row = WatchRow(f);
        // The terminal marks a pair never checked with "-" where the window leaves the cell empty.
        text += row.keyword + "\t" + row.itemId + "\t" + row.kind + "\t" +
                (row.latestRank.empty() ? "-" : row.latestRank) + "\t" + row.change + "\t" +
                row.bestRank + "\t" + row.checkedAt + "\n";
    }
    // The loop builds both forms, and only the requested one is written.
    WriteOut(json ? JsonArrayText(objects) : text);
    return 0;
}

int run(HistoryStore& store, bool json) {
    auto watches = store.watches();
    if (failed(watches)) {
        return kTrackNoStore;
    }
    // Progress is drawn only when stderr is a terminal, so a log file gets no carriage returns or
    // escape sequences.
    const bool progress = ::isatty(STDERR_FILENO) != 0;
    std::vector<std::string> objects;
    // The callback runs before each check, with step.done null, and again after it. Returning
    // false stops the run.
    const RunResult result = RunChecks(store, std::move(watches.value), [&](const RunStep& step) {
        if (step.done == nullptr) {
            if (progress) {
                // Built by appending: GCC 12 gives a false -Wrestrict at -O3 for "\r" + text.
                std::string line = "\r";
                line.append(CheckProgressText(step.number, step.count, step.pair->keyword));
                // "\r" goes back to the start of the line, and ESC [K clears whatever the
                // previous, longer progress text left behind.
                WriteErr(line.append("\x1b[K"));
            }
            return true;
        }
        // Unlike the window, the command ends at the first check the history could not keep.
        if (failed(step.done->storeError)) {
            return false;
        }
        if (progress) {
            // Clears the progress line before the check's result line is printed.
            WriteErr("\r\x1b[K");
        }
        if (json) {
            // JSON objects are collected and written as one array after the run. Text lines are
            // written as each check finishes.
            objects.push_back(CheckJson(step.done->check));
        } else {
            WriteOut(checkLine(step.done->check));
        }
        return true;
    });
    // An ended run or a run-level store error gives kTrackNoStore, and no JSON array is written.
    if (result.ended || failed(result.storeError)) {
        return kTrackNoStore;
    }
    if (json) {
        WriteOut(JsonArrayText(objects));
    }
    // Any unsuccessful check in the summary gives kTrackIncomplete; otherwise the status is 0.
    return result.summary.unsuccessful > 0 ? kTrackIncomplete : 0;
}

// After the checks: the run's alerts, one line each, then one line per channel that sent. JSON
// output stays one document, so there they go to the error stream. The run's exit status does
// not depend on them.
void raiseAlerts(const ProgramContext& context, HistoryStore& history, bool json) {
    // Only a history that also keeps alerts raises them; any other history ends the run without
    // alerts.
    auto* store = dynamic_cast<AlertStore*>(&history);
    if (store == nullptr) {
        return;
    }
    const AlertSettings settings = context.alertSettings();
    // channels owns the channel objects for this call. RunAlerts receives raw pointers to them,
    // which stay valid until this function returns.
    const AlertChannels channels = MakeAlertChannels(settings);
    std::vector<AlertChannel*> list;
    for (const auto& channel : channels) {
        list.push_back(channel.get());
    }
    // Passes the current time and the start of the local day.
    const AlertRun run = RunAlerts(*store, settings, list, now(), LocalDayStart(now()));
    std::string text;
    for (const AlertRecord& alert : run.raised) {
        text += TerminalCell(alert.alert.text) + "\n";
    }
    for (const ChannelOutcome& channel : run.channels) {
        text += ChannelLine(channel) + "\n";
    }
    json ? WriteErr(text) : WriteOut(text);
    // The return value is ignored: a store error while raising alerts is printed and nothing more.
    failed(run.storeError);
}

int history(HistoryStore& store, const std::optional<RankPair>& pair, std::int64_t since, bool csv,
            bool json) {
    // Without a pair, this reads the checks of every pair. sinceUtc is 0 when --since was not
    // given.
    const auto checks = pair ? store.checks(*pair, since) : store.allChecks(since);
    if (failed(checks)) {
        return kTrackNoStore;
    }
    if (json) {
        std::vector<std::string> objects;
        for (const CheckRecord& c : checks.value) {
            objects.push_back(CheckJson(c));
        }
        WriteOut(JsonArrayText(objects));
        return 0;
    }
    if (!csv) {
        std::string text;
        for (const CheckRecord& c : checks.value) {
            text += checkLine(c);
        }
        WriteOut(text);
        return 0;
    }
    // The export's own CSV writer: its quoting, and its guard for a title or keyword that a
    // spreadsheet would run as a formula.
    const CellKind number = CellKind::Number;
    const CellKind text = CellKind::Text;
    ExportTable table;
    // Number and text columns are marked separately for the CSV writer.
    table.columns = {
        {"keyword", 0, text},        {"item_id", 0, text},    {"kind", 0, text},
        {"checked_at", 0, text},     {"outcome", 0, text},    {"rank", 0, number},
        {"page", 0, number},         {"position", 0, number}, {"pages_read", 0, number},
        {"pages_failed", 0, number}, {"title", 0, text},      {"price", 0, number},
        {"sales", 0, number}};
    for (const CheckRecord& c : checks.value) {
        // Each check becomes one row, with the kind written through KindWord.
        table.rows.push_back(HistoryRow(c).cells(KindWord));
    }
    WriteOut(CsvText(table));
    return 0;
}

int rivals(HistoryStore& store, const RankPair& pair, std::int64_t dayStart, bool csv, bool json) {
    // Reads what was kept for the pair between the day's start and LocalDayEnd of that start.
    const auto day = store.keptOfDay(pair, dayStart, LocalDayEnd(dayStart));
    if (failed(day)) {
        return kTrackNoStore;
    }
    // No check that day: nothing is printed and the exit status is 0.
    if (!day.value) {
        return 0;
    }
    const std::vector<RivalRowTexts> rows = RivalRows(*day.value);
    if (json) {
        std::vector<std::string> objects;
        for (const RivalRowTexts& row : rows) {
            objects.push_back(RivalJson(row));
        }
        WriteOut(JsonArrayText(objects));
        return 0;
    }
    if (!csv) {
        std::string text;
        for (const RivalRowTexts& row : rows) {
            const std::vector<std::string> cells = row.cells();
            // In the text form the cells are joined with tabs and each one goes through
            // TerminalCell; the JSON and CSV forms do not use it.
            for (std::size_t i = 0; i < cells.size(); ++i) {
                if (i > 0) {
                    text += '\t';
                }
                text += TerminalCell(cells[i]);
            }
            text += "\n";
        }
        WriteOut(text);
        return 0;
    }
    const CellKind number = CellKind::Number;
    const CellKind text = CellKind::Text;
    ExportTable table;
    table.columns = {{"rank", 0, number}, {"item_id", 0, text}, {"title", 0, text},
                     {"shop", 0, text},   {"price", 0, number}, {"sales", 0, number},
                     {"change", 0, text}};
    for (const RivalRowTexts& row : rows) {
        table.rows.push_back(row.cells());
    }
    WriteOut(CsvText(table));
    return 0;
}

}  // namespace

int RunTrackCommand(const QStringList& arguments) {
    QCommandLineParser parser;
    const QCommandLineOption paid(QStringLiteral("paid"), QStringLiteral("Paid placements."));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("JSON output."));
    const QCommandLineOption csv(QStringLiteral("csv"), QStringLiteral("CSV output."));
    const QCommandLineOption since(QStringLiteral("since"), QStringLiteral("First day."),
                                   QStringLiteral("YYYY-MM-DD"));
    const QCommandLineOption date(QStringLiteral("date"), QStringLiteral("The day."),
                                  QStringLiteral("YYYY-MM-DD"));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help."));
    parser.addOptions({paid, json, csv, since, date, help});
    // The parser wants a program name first; the subcommand's words follow it.
    if (!parser.parse(QStringList{QStringLiteral("quillet track")} + arguments)) {
        return usageError(utf8(parser.errorText()));
    }
    if (parser.isSet(help)) {
        WriteOut(kUsage);
        return 0;
    }
    const QStringList positional = parser.positionalArguments();
    const std::string action = utf8(positional.value(0));
    // Checks each of the five options against those allowed for this action, then the positional
    // count against the allowed counts. A disallowed option is reported before a wrong count.
    const auto expect = [&](std::initializer_list<qsizetype> counts,
                            std::initializer_list<const QCommandLineOption*> allowed) {
        bool countFine = std::find(counts.begin(), counts.end(), positional.size()) != counts.end();
        for (const QCommandLineOption* option : {&paid, &json, &csv, &since, &date}) {
            if (parser.isSet(*option) &&
                std::find(allowed.begin(), allowed.end(), option) == allowed.end()) {
                // Example: `track list --paid` gives "--paid does not go with list".
                return "--" + utf8(option->names().constFirst()) + " does not go with " + action;
            }
        }
        return countFine ? std::string() : "wrong number of arguments for " + action;
    };

    std::string problem;
    std::optional<RankPair> pair;
    std::int64_t sinceUtc = 0;
    std::int64_t dayStart = 0;
    if (action == "add" || action == "remove") {
        // The action, keyword and item id make exactly three positional arguments.
        problem = expect({3}, {&paid});
    } else if (action == "list" || action == "run") {
        problem = expect({1}, {&json});
    } else if (action == "history") {
        // history takes either no pair (one positional) or a pair (three).
        problem = expect({1, 3}, {&paid, &json, &csv, &since});
        if (problem.empty() && parser.isSet(csv) && parser.isSet(json)) {
            problem = "--csv and --json go alone";
        }
        if (problem.empty() && parser.isSet(since)) {
            // LocalDateStart gives no value when the text is not a YYYY-MM-DD date.
            const auto start = LocalDateStart(utf8(parser.value(since)));
            if (!start) {
                problem = "--since takes a date as YYYY-MM-DD";
            }
            sinceUtc = start.value_or(0);
        }
    } else if (action == "rivals") {
        problem = expect({3}, {&paid, &json, &csv, &date});
        if (problem.empty() && parser.isSet(csv) && parser.isSet(json)) {
            problem = "--csv and --json go alone";
        }
        // Defaults to the start of today; a valid --date replaces it.
        dayStart = LocalDayStart(now());
        if (problem.empty() && parser.isSet(date)) {
            const auto start = LocalDateStart(utf8(parser.value(date)));
            if (!start) {
                problem = "--date takes a date as YYYY-MM-DD";
            }
            dayStart = start.value_or(0);
        }
    } else {
        problem = action.empty() ? "an action is needed" : "unknown action '" + action + "'";
    }
    // The pair is read only once the counts and options have passed. add, remove and rivals
    // require three positionals, list and run take one, and history has a pair only when it gets
    // three.
    if (problem.empty() && positional.size() == 3) {
        pair = pairOf(positional, parser.isSet(paid), problem);
    }
    if (!problem.empty()) {
        return usageError(problem);
    }

    // A timer's run goes out as the window's requests do: logged in, through the saved proxy, at
    // the saved pace. The run's requests are made on this thread (and helpers it starts).
    const std::unique_ptr<ProgramContext> context = ProgramContext::forUser();
    // It lives until the function returns, so it covers both the checks and the alert channels.
    const net::ScopedThreadNetwork network(&context->network());
    // A settings problem is reported, but the command goes on.
    if (!context->settingsProblem().empty()) {
        WriteErr("quillet track: " + context->settingsProblem() + "\n");
    }
    // Opened directly, not through the once-only opener that the window uses.
    OpenedHistory opened = context->openHistory();
    if (!opened.store) {
        WriteErr("quillet track: " + std::string(kHistoryOpenFailed) + opened.error + "\n");
        return kTrackNoStore;
    }
    HistoryStore& store = *opened.store;
    if (action == "add") {
        return add(store, *pair);
    }
    if (action == "remove") {
        return remove(store, *pair);
    }
    if (action == "list") {
        return list(store, parser.isSet(json));
    }
    if (action == "run") {
        const int status = run(store, parser.isSet(json));
        // Alerts are raised after a complete or incomplete run, but not when the history failed.
        if (status != kTrackNoStore) {
            raiseAlerts(*context, store, parser.isSet(json));
        }
        return status;
    }
    if (action == "rivals") {
        return rivals(store, *pair, dayStart, parser.isSet(csv), parser.isSet(json));
    }
    // Only history is left at this point; every other action has returned above.
    return history(store, pair, sinceUtc, parser.isSet(csv), parser.isSet(json));
}

}  // namespace quillet
