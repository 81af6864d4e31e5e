/*
 * Implements `quillet alert` with four actions. show prints the settings' lines, set changes one
 * key and saves, test sends the test alert through the configured channels, and list prints the
 * stored alerts as tab-separated text, CSV or JSON. RunAlertCommand checks the whole command line
 * before building the user's ProgramContext. Failures go to standard error with an exit code:
 * kUsageError for bad usage, kAlertSendFailed for a failed save or send, kAlertNoStore when the
 * history cannot be opened or read.
 */
#include "app/alert_command.h"

#include <QCommandLineParser>
#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "alert/alert_rows.h"
#include "alert/alert_settings.h"
#include "alert/run_alerts.h"
#include "app/alert_channels.h"
#include "app/command_line.h"
#include "app/program_context.h"
#include "export/table.h"
#include "track/track.h"
#include "track/track_rules.h"

namespace quillet {

namespace {

// The keys are listed, never their values: `--help` shows no secret.
constexpr const char* kUsage =
    "Usage: quillet alert show\n"
    "       quillet alert set KEY VALUE\n"
    "       quillet alert test\n"
    "       quillet alert list [--csv | --json]\n"
    "Keys: drop, top10, lost, overtaken, failing, desktop (on or off), drop-places (a number),\n"
    "      webhook, webhook-secret, smtp (smtp://host:port or smtps://host:port), smtp-user,\n"
    "      smtp-password, mail-from, mail-to.\n";

// Every stored alert, as far as a terminal wants them.
constexpr int kListAll = 1000000;

// Prints the problem followed by the full usage text, and returns the usage exit code.
int usageError(const std::string& what) {
    WriteErr("quillet alert: " + what + "\n" + kUsage);
    return kUsageError;
}

std::string utf8(const QString& text) {
    return text.toUtf8().toStdString();
}

int show(const ProgramContext& context) {
    std::string text;
    for (const std::string& line : AlertSettingLines(context.alertSettings())) {
        text += line + "\n";
    }
    WriteOut(text);
    return 0;
}

// Edits a copy of the current settings, so nothing is saved when SetAlertSetting rejects the key
// or value.
int set(const ProgramContext& context, const std::string& key, const std::string& value) {
    AlertSettings settings = context.alertSettings();
    if (const std::optional<std::string> error = SetAlertSetting(settings, key, value)) {
        return usageError(*error);
    }
    // A save failure takes the same exit code as a failed send.
    if (const std::string failed = context.saveAlertSettings(settings); !failed.empty()) {
        WriteErr("quillet alert: " + failed + "\n");
        return kAlertSendFailed;
    }
    // The key alone: the value may be a secret.
    WriteOut("已保存：" + key + "\n");
    return 0;
}

int test(const ProgramContext& context) {
    const AlertChannels channels = MakeAlertChannels(context.alertSettings());
    if (channels.empty()) {
        WriteErr("quillet alert: 没有设置任何提醒方式\n");
        return kAlertSendFailed;
    }
    // Raw pointers for SendTestAlert. They stay valid only while the owning channels list lives,
    // which is until this function returns.
    std::vector<AlertChannel*> list;
    for (const auto& channel : channels) {
        list.push_back(channel.get());
    }
    bool anyFailed = false;
    std::string text;
    for (const ChannelOutcome& outcome :
         SendTestAlert(list, static_cast<std::int64_t>(std::time(nullptr)))) {
        anyFailed = anyFailed || !outcome.result.sent;
        text += ChannelLine(outcome) + "\n";
    }
    WriteOut(text);
    // Every channel is tried and reported, but one failure makes the whole command fail.
    return anyFailed ? kAlertSendFailed : 0;
}

int list(const ProgramContext& context, bool csv, bool json) {
    OpenedHistory opened = context.openHistory();
    AlertStore* store = opened.alerts;
    if (store == nullptr) {
        WriteErr("quillet alert: " + std::string(kHistoryOpenFailed) + opened.error + "\n");
        return kAlertNoStore;
    }
    // The huge limit lists everything the store holds.
    const auto alerts = store->alerts(kListAll);
    if (!alerts.ok()) {
        WriteErr("quillet alert: " + std::string(kHistoryFailed) + alerts.error + "\n");
        return kAlertNoStore;
    }
    if (json) {
        std::vector<std::string> objects;
        for (const AlertRecord& record : alerts.value) {
            objects.push_back(AlertJson(record));
        }
        WriteOut(JsonArrayText(objects));
        return 0;
    }
    if (csv) {
        // The export's CSV writer: its quoting, and its guard against cells a spreadsheet
        // would run as formulas (alert texts carry network titles).
        ExportTable table;
        for (const char* column :
             {"number", "raised_at", "keyword", "item_id", "text", "delivery"}) {
            table.columns.push_back({column, 0, CellKind::Text});
        }
        // Rows are numbered from 1 in the order the store returned them.
        for (std::size_t i = 0; i < alerts.value.size(); ++i) {
            table.rows.push_back(AlertRow(alerts.value[i], static_cast<int>(i) + 1).cells());
        }
        WriteOut(CsvText(table));
        return 0;
    }
    std::string text;
    for (std::size_t i = 0; i < alerts.value.size(); ++i) {
        const std::vector<std::string> cells =
            AlertRow(alerts.value[i], static_cast<int>(i) + 1).cells();
        // Starting at 1 leaves out the number column, which CSV keeps. Each remaining cell goes
        // through TerminalCell before being joined with tabs.
        for (std::size_t c = 1; c < cells.size(); ++c) {
            if (c > 1) {
                text += '\t';
            }
            text += TerminalCell(cells[c]);
        }
        text += "\n";
    }
    WriteOut(text);
    return 0;
}

}  // namespace

int RunAlertCommand(const QStringList& arguments) {
    QCommandLineParser parser;
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("JSON output."));
    const QCommandLineOption csv(QStringLiteral("csv"), QStringLiteral("CSV output."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help."));
    parser.addOptions({json, csv, help});
    // The parser takes the first element as the program's name, so one is prepended. Otherwise the
    // action would be swallowed as that name.
    if (!parser.parse(QStringList{QStringLiteral("quillet alert")} + arguments)) {
        return usageError(utf8(parser.errorText()));
    }
    if (parser.isSet(help)) {
        WriteOut(kUsage);
        return 0;
    }
    const QStringList positional = parser.positionalArguments();
    const std::string action = utf8(positional.value(0));
    // set takes the action, a key and a value; every other action takes only itself. An absent
    // action reads as an empty string from value(0).
    const qsizetype wanted = action == "set" ? 3 : 1;
    if (action != "show" && action != "set" && action != "test" && action != "list") {
        return usageError(action.empty() ? "an action is needed"
                                         : "unknown action '" + action + "'");
    }
    if (positional.size() != wanted) {
        return usageError("wrong number of arguments for " + action);
    }
    // Flag checks come after the action and count checks, so "quillet alert show --csv" reports
    // the flag misuse.
    if (action != "list" && (parser.isSet(csv) || parser.isSet(json))) {
        return usageError("--csv and --json go with list only");
    }
    if (parser.isSet(csv) && parser.isSet(json)) {
        return usageError("--csv and --json go alone");
    }

    // The user's context is built only after every usage check has passed.
    const std::unique_ptr<ProgramContext> context = ProgramContext::forUser();
    if (action == "show") {
        return show(*context);
    }
    if (action == "set") {
        return set(*context, utf8(positional.value(1)), utf8(positional.value(2)));
    }
    if (action == "test") {
        return test(*context);
    }
    // Only list can be left here, since the action check above rejects anything else.
    return list(*context, parser.isSet(csv), parser.isSet(json));
}

}  // namespace quillet
