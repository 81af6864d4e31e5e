// The program's subcommands: each is one row here.
#include <vector>

#include "app/alert_command.h"
#include "app/command_line.h"
#include "app/track_command.h"

namespace quillet {

std::span<const Subcommand> ProgramSubcommands() {
    static const std::vector<Subcommand> subcommands = {
        {"track", "Watches ranks: add, remove, list, run, history (see 'track --help').",
         RunTrackCommand},
        {"alert", "Rank alerts: show, set, test, list (see 'alert --help').", RunAlertCommand},
    };
    return subcommands;
}

}  // namespace quillet
