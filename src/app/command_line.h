#pragma once
// The program's command line. Started without arguments the program opens its window; options
// and subcommands run without a display, so they serve servers and timers as well as desktops.

#include <QStringList>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillet {

// One subcommand: `quillet <name> [arguments]`. It runs with a core application (no display)
// and gives the process's exit status.
struct Subcommand {
    const char* name;
    const char* summary;
    int (*run)(const QStringList& arguments);  // the arguments after the name
};

// Exit status of a command line that could not be read.
inline constexpr int kUsageError = 2;

// A subcommand's output, written and flushed at once, so that a timer's log keeps the order of
// the two streams.
void WriteOut(const std::string& text);
void WriteErr(const std::string& text);
// JSON objects as one array, one object per line.
std::string JsonArrayText(const std::vector<std::string>& objects);

// Carries out the command line when it asks for something other than the window (an option or
// a subcommand) and gives the exit status; gives nothing when the window is to open. Creates
// and ends its own core application, so the window's application may follow it.
std::optional<int> RunCommandLine(int argc, char** argv, std::span<const Subcommand> subcommands);

// The subcommands the program offers.
std::span<const Subcommand> ProgramSubcommands();

}  // namespace quillet
