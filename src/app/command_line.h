#pragma once
// The program's command line. Started without arguments the program opens its window; options
// and subcommands run without a display, so they serve servers and timers as well as desktops.

#include <QStringList>
#include <optional>
#include <span>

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

// Carries out the command line when it asks for something other than the window (an option or
// a subcommand) and gives the exit status; gives nothing when the window is to open. Creates
// and ends its own core application, so the window's application may follow it.
std::optional<int> RunCommandLine(int argc, char** argv, std::span<const Subcommand> subcommands);

// The subcommands the program offers.
std::span<const Subcommand> ProgramSubcommands();

}  // namespace quillet
