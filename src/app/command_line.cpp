/*
 * Reads the program's own command line with a core application: help, version and the window
 * toolkit's hidden options are handled here, and the first positional argument picks a subcommand
 * from the given table, which gets the remaining words. No return value means the window should
 * open. Text goes out as UTF-8 through print, which flushes after each write. WriteOut, WriteErr
 * and JsonArrayText give the subcommands the same way to write.
 */
#include "app/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

#include "app/version_check.h"

namespace quillet {

namespace {

// Writes the UTF-8 bytes with fwrite and flushes at once, so text sent to stdout and stderr
// appears in the order it was written.
void print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

QString programName() {
    return QCoreApplication::applicationName();
}

// Adds a Commands section only when subcommands exist. Each name is padded to 12 characters so the
// summaries line up: "track" gets seven spaces of padding before the two separating spaces.
QString helpText(const QCommandLineParser& parser, std::span<const Subcommand> subcommands) {
    QString text = parser.helpText();
    if (!subcommands.empty()) {
        text += QStringLiteral("\nCommands:\n");
        for (const Subcommand& sub : subcommands) {
            text += QStringLiteral("  %1  %2\n")
                        .arg(QString::fromUtf8(sub.name).leftJustified(12))
                        .arg(QString::fromUtf8(sub.summary));
        }
        text += QStringLiteral("\nRun '%1 <command> --help' for a command's own options.\n")
                    .arg(programName());
    }
    return text;
}

// The window toolkit's options, accepted and left for the window's application to act on.
void addToolkitOptions(QCommandLineParser& parser) {
    // Each toolkit option has to be registered, or parse would fail on it as an unknown option.
    // These take a value.
    for (const char* name :
         {"platform", "platformpluginpath", "platformtheme", "plugin", "style", "stylesheet",
          "session", "display", "geometry", "qwindowgeometry", "qwindowtitle", "qwindowicon"}) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    // These are flags without a value, hidden from help like the ones above.
    for (const char* name : {"reverse", "nograb", "dograb", "sync", "widgetcount"}) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

// Writes the problem and a pointer to --help on stderr, and returns kUsageError (2) for use as the
// exit status.
int usageError(const QString& what) {
    print(
        stderr,
        QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n").arg(programName(), what));
    return kUsageError;
}

}  // namespace

std::optional<int> RunCommandLine(int argc, char** argv, std::span<const Subcommand> subcommands) {
    // A local object, destroyed when this function returns, so main can create its QApplication
    // afterwards; only one application instance may exist at a time.
    QCoreApplication core(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillet"));
    QCoreApplication::setApplicationVersion(
        QString::fromUtf8(kOwnVersion.data(), static_cast<qsizetype>(kOwnVersion.size())));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Quillet: search ranks, keywords, items and reviews of the Taobao and Tmall "
                       "marketplaces.\nWithout arguments it opens its window."));
    // Everything after the subcommand's name is the subcommand's own.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    // "-platform", "-style" and the like are the window toolkit's own options, one dash each.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help and exits."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Shows the program's version and exits."));
    parser.addOption(help);
    parser.addOption(version);
    addToolkitOptions(parser);
    if (!subcommands.empty()) {
        parser.addPositionalArgument(QStringLiteral("command"),
                                     QStringLiteral("A command to run instead of the window."),
                                     QStringLiteral("[command [arguments...]]"));
    }

    // An unknown option or a missing option value ends here with status 2.
    if (!parser.parse(QCoreApplication::arguments())) {
        return usageError(parser.errorText());
    }
    // Help is checked before version, so help wins when both are given.
    if (parser.isSet(help)) {
        print(stdout, helpText(parser, subcommands));
        return 0;
    }
    if (parser.isSet(version)) {
        print(stdout,
              QStringLiteral("%1 %2\n").arg(programName(), QCoreApplication::applicationVersion()));
        return 0;
    }
    QStringList arguments = parser.positionalArguments();
    // No positional argument means only toolkit options were given, so the caller goes on to open
    // the window.
    if (arguments.isEmpty()) {
        return std::nullopt;
    }
    // takeFirst leaves only the subcommand's own words in arguments.
    const QString name = arguments.takeFirst();
    // An exact match on the name. With an empty table, any positional argument is reported as an
    // unknown command.
    for (const Subcommand& sub : subcommands) {
        if (name == QString::fromUtf8(sub.name)) {
            return sub.run(arguments);
        }
    }
    return usageError(QStringLiteral("Unknown command '%1'.").arg(name));
}

void WriteOut(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void WriteErr(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// Example: the objects "{a}" and "{b}" give "[\n  {a},\n  {b}\n]\n", and no objects give "[]\n".
// The objects are inserted as given and are not checked as JSON.
std::string JsonArrayText(const std::vector<std::string>& objects) {
    std::string json = "[";
    for (std::size_t i = 0; i < objects.size(); ++i) {
        json += i == 0 ? "\n  " : ",\n  ";
        json += objects[i];
    }
    json += objects.empty() ? "]\n" : "\n]\n";
    return json;
}

}  // namespace quillet
