// Start-up: the command line first (its options and subcommands need no display), then the
// window toolkit, MainWindow from its table, the event loop; at the end every job is stopped
// and joined before the program exits.

#include <QApplication>
#include <thread>

#include "app/command_line.h"
#include "app/event_bindings.h"
#include "app/program_context.h"
#include "app/program_start.h"
#include "net/stop_token.h"
#include "ui/qt/window_builder.h"
#include "ui/qt/window_host.h"

int main(int argc, char** argv) {
    if (argc > 1) {
        if (const std::optional<int> status =
                quillet::RunCommandLine(argc, argv, quillet::ProgramSubcommands())) {
            return *status;
        }
    }
    quillet::prepareApplicationAttributes();
    QApplication app(argc, argv);
    QApplication::setApplicationName("quillet");
    // Ties the windows to the installed desktop entry (its icon and name in task bars).
    QGuiApplication::setDesktopFileName(QStringLiteral(QUILLET_APP_ID));
    quillet::SetWindowThreadId(std::this_thread::get_id());  // no request may run here

    // The saved proxy, pace and session are in force before any request. The history is opened
    // by the first job that uses it, never here: a server that does not answer would hold the
    // window back for the whole connect timeout. The window works on without a history: the
    // tracking page then says why there is none.
    const std::unique_ptr<quillet::ProgramContext> context = quillet::ProgramContext::forUser();
    const quillet::EventTable events = quillet::BuildEventTable(
        context->historyAccess(), quillet::AccountAccessFor(*context), context->alertAccess());
    quillet::WindowHost host(events, context->network());
    quillet::ConnectWindow(host, *context);
    host.createMainWindow();
    int status = QApplication::exec();
    host.shutdown();
    return status;
}
