#pragma once
// MainWindow as the program runs it: the program's own event table, the window host and the
// window shown offscreen. Addresses the program hands to the browser are recorded instead.
// With an update host in the endpoints (the marketplace fixture names one), the created event's
// version check asks it; start the fixture first.

#include <QMainWindow>
#include <QMessageBox>
#include <QString>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/program_context.h"
#include "track/handlers.h"
#include "ui/event_table.h"
#include "ui/qt/window_host.h"

namespace quillet::test {

class ProgramWindow {
public:
    // With waitForStart, returns once the created event's handler has returned and presses are
    // taken. history is the rank history the program would have opened.
    // context: the program's context as main() makes it, kept for the window's life; without
    // one the account page keeps nothing, takes no login and requests go out direct.
    explicit ProgramWindow(bool waitForStart = true, HistoryAccess history = {},
                           std::shared_ptr<ProgramContext> context = nullptr);
    ~ProgramWindow();
    ProgramWindow(const ProgramWindow&) = delete;
    ProgramWindow& operator=(const ProgramWindow&) = delete;

    WindowHost& host() { return *host_; }
    ProgramContext* context() const { return context_.get(); }
    QMainWindow* window() const { return window_; }

    // The control's widget; a failed lookup fails the test.
    template <class W>
    W* find(const std::string& name) const {
        W* w = window_->findChild<W*>(QString::fromStdString(name));
        if (!w) {
            missing(name);
        }
        return w;
    }
    void type(const std::string& box, const std::string& text);
    void click(const std::string& button);
    // Chooses a combo entry as the user does, which raises the chosen event.
    void choose(const std::string& combo, int index);
    std::vector<std::string> opened() const;

    // The visible message box with that text, or nullptr.
    static QMessageBox* messageBox(const std::string& text);

private:
    static void missing(const std::string& name);

    const std::shared_ptr<ProgramContext> context_;
    EventTable events_;
    std::unique_ptr<WindowHost> host_;
    QMainWindow* window_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<std::string> opened_;
};

}  // namespace quillet::test
