/*
 * Drives the program's real main window in tests. The constructor builds the event table and a
 * WindowHost over it, wires in the context when there is one, replaces the browser opener with a
 * recorder and creates the window. The widget helpers look controls up by object name. A missing
 * control adds a test failure, and the helper then does nothing.
 */
#include "program_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "app/event_bindings.h"
#include "app/program_start.h"
#include "qt_pump.h"

namespace quillet::test {

// context_ is declared before events_, so the moved-in context is already in context_ when the
// event table reads it.
ProgramWindow::ProgramWindow(bool waitForStart, HistoryAccess history,
                             std::shared_ptr<ProgramContext> context)
    : context_(std::move(context)),
      events_(BuildEventTable(std::move(history),
                              context_ ? AccountAccessFor(*context_) : AccountAccess{})) {
    host_ = std::make_unique<WindowHost>(events_, context_ ? context_->network() : net::Network{});
    if (context_) {
        ConnectWindow(*host_, *context_);
    }
    // Addresses are appended under mutex_, the same lock that opened() copies them under.
    host_->setBrowserOpener([this](const std::string& address) {
        std::lock_guard lock(mutex_);
        opened_.push_back(address);
    });
    window_ = host_->createMainWindow();
    if (waitForStart) {
        // This is EXPECT rather than ASSERT, so the constructor still completes when start-up
        // never finishes.
        EXPECT_TRUE(pumpUntil([&] { return host_->started(); })) << "the start-up check hangs";
    }
}

ProgramWindow::~ProgramWindow() {
    host_->shutdown();
    host_.reset();
}

void ProgramWindow::type(const std::string& box, const std::string& text) {
    if (auto* edit = find<QLineEdit>(box)) {
        edit->setText(QString::fromStdString(text));
    }
}

void ProgramWindow::click(const std::string& button) {
    if (auto* b = find<QPushButton>(button)) {
        b->click();
    }
}

void ProgramWindow::choose(const std::string& combo, int index) {
    if (auto* c = find<QComboBox>(combo)) {
        c->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, since Qt raises that signal only for user
        // choices, so it is emitted here.
        emit c->activated(index);
    }
}

std::vector<std::string> ProgramWindow::opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

// Only visible top-level boxes whose text equals the given text exactly are returned.
QMessageBox* ProgramWindow::messageBox(const std::string& text) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w);
            box && box->isVisible() && box->text() == QString::fromStdString(text)) {
            return box;
        }
    }
    return nullptr;
}

void ProgramWindow::missing(const std::string& name) {
    ADD_FAILURE() << "no widget named " << name;
}

}  // namespace quillet::test
