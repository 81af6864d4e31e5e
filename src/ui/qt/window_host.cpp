/*
 * WindowHost builds the program's four windows (main, image browser, login and rivals) from their
 * tables, tags each control's widget with a dispatch name, and turns Qt signals and filtered
 * events into named events. dispatch looks up the EventTable and runs each handler as a job
 * through jobs_. Under runningMutex_, the running_ and pending_ sets decide whether a repeated
 * event is ignored or rerun later. No event other than the main window's Created passes until that
 * handler has finished and set started_. endProgram only flags the jobs to stop and quits the
 * loop, and shutdown later stops them and calls the login hooks' ended callback.
 */
#include "ui/qt/window_host.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include "ui/qt/browser_box.h"
#include "ui/qt/picture_box.h"
#include "ui/qt/qt_ui.h"
#include "ui/qt/window_builder.h"
#include "ui/window_table.h"

namespace quillet {

namespace {
// Name of the dynamic property that carries a widget's dispatch name; eventFilter reads it to
// report double clicks.
const char* const kEventControl = "quilletControl";
}

// By default, an address is handed to the desktop's URL handler; setBrowserOpener can replace
// that.
WindowHost::WindowHost(const EventTable& events, net::Network network, QObject* parent)
    : QObject(parent), events_(events), jobs_(std::move(network)) {
    opener_ = [](const std::string& address) {
        QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
    };
}

// shutdown runs first so that jobs are stopped before any window they might reach is deleted. The
// guarded pointers read null for windows already deleted, and deleting null does nothing, so
// deleting the secondary windows before main_ avoids deleting any of them twice.
WindowHost::~WindowHost() {
    shutdown();
    delete browser_.data();
    delete login_.data();
    delete rivals_.data();
    delete main_;
}

// The filter lets a close of the main window end the program. The empty prefix makes the main
// window's controls dispatch under their bare names.
QMainWindow* WindowHost::createMainWindow() {
    main_ = buildWindow(mainWindowDef());
    main_->installEventFilter(this);
    wire(main_, mainWindowDef(), "");
    main_->show();
    // The created event runs once the window exists and the loop is running.
    QTimer::singleShot(0, this,
                       [this] { dispatch(std::string(mainWindowDef().name), Event::Created); });
    return main_;
}

// A repeated open reuses the window, restores its tabled title and empties every picture box.
// Created is dispatched again each time. If the earlier Created handler is still running, dispatch
// queues one rerun instead.
void WindowHost::openImageBrowser(QWidget* owner) {
    const WindowDef& def = imageBrowserWindowDef();
    if (browser_) {
        // A window already open is brought forward and starts again from its table: its
        // created event sets it up for the row chosen now.
        browser_->setWindowTitle(QString::fromUtf8(def.title.data(), qsizetype(def.title.size())));
        for (auto* box : browser_->findChildren<PictureBox*>()) {
            box->setBytes({});
        }
    } else {
        browser_ = buildWindow(def, owner);
        wire(browser_, def, std::string(def.name) + "/");
    }
    browser_->show();
    browser_->raise();
    browser_->activateWindow();
    QTimer::singleShot(
        0, this, [this] { dispatch(std::string(imageBrowserWindowDef().name), Event::Created); });
}

// Must be called before the login window is first built: the profile folder is read only then,
// while cookieChanged and the other hooks are read each time they fire.
void WindowHost::setLogin(LoginHooks hooks) {
    loginHooks_ = std::move(hooks);
}

// The login window is built once and then only reshown. Its event filter turns a close into a
// Closed event for the window's name.
void WindowHost::openLoginWindow(QWidget* owner) {
    const WindowDef& def = loginWindowDef();
    if (!login_) {
        login_ = buildWindow(def, owner);
        wire(login_, def, std::string(def.name) + "/");
        login_->installEventFilter(this);
        if (auto* box = login_->findChild<BrowserBox*>()) {
            box->usePersistentProfile(loginHooks_.profileFolder,
                                      [this](const QNetworkCookie& c, bool added) {
                                          if (loginHooks_.cookieChanged) {
                                              loginHooks_.cookieChanged(c, added);
                                          }
                                      });
        }
    }
    login_->show();
    login_->raise();
    login_->activateWindow();
}

// Closing goes through eventFilter, which raises the Closed event for the login window.
void WindowHost::closeLoginWindow() {
    if (login_ && login_->isVisible()) {
        login_->close();
    }
}

// engineCleared is false when the login window was never built or holds no browser box, and the
// cleared hook is told either way.
void WindowHost::clearLoginCookies() {
    auto* box = login_ ? login_->findChild<BrowserBox*>() : nullptr;
    const bool engineCleared = box != nullptr && box->clearCookies();
    if (loginHooks_.cleared) {
        loginHooks_.cleared(engineCleared);
    }
}

// Unlike the image browser, reopening clears every list and raises no Created event.
void WindowHost::openRivalsWindow(QWidget* owner) {
    const WindowDef& def = rivalsWindowDef();
    if (rivals_) {
        rivals_->setWindowTitle(QString::fromUtf8(def.title.data(), qsizetype(def.title.size())));
        for (auto* list : rivals_->findChildren<QTreeWidget*>()) {
            list->clear();
        }
    } else {
        rivals_ = buildWindow(def, owner);
        wire(rivals_, def, std::string(def.name) + "/");
    }
    rivals_->show();
    rivals_->raise();
    rivals_->activateWindow();
}

// Each control's dispatch name is the prefix plus its table name, the same form widget() accepts.
// A control without a widget is skipped.
void WindowHost::wire(QWidget* window, const WindowDef& def, const std::string& prefix) {
    for (const ControlDef& control : def.controls) {
        std::string name = prefix + std::string(control.name);
        QWidget* w = window->findChild<QWidget*>(
            QString::fromUtf8(control.name.data(), qsizetype(control.name.size())));
        if (!w) {
            continue;
        }
        w->setProperty(kEventControl, QString::fromStdString(name));
        switch (control.kind) {
            case ControlKind::Button:
            // QAbstractButton::clicked comes from the user, not from a programmatic setChecked.
            case ControlKind::CheckBox:  // raised once the box has changed
                connect(static_cast<QAbstractButton*>(w), &QAbstractButton::clicked, this,
                        [this, name] { dispatch(name, Event::Clicked); });
                break;
            case ControlKind::ListView: {
                auto* view = static_cast<QTreeWidget*>(w);
                view->setContextMenuPolicy(Qt::CustomContextMenu);
                connect(view, &QWidget::customContextMenuRequested, this,
                        [this, name] { dispatch(name, Event::RightClicked); });
                // Mouse events on a tree view arrive at its viewport, so the viewport carries the
                // name and the filter that reports double clicks.
                view->viewport()->setProperty(kEventControl, QString::fromStdString(name));
                view->viewport()->installEventFilter(this);
                break;
            }
            case ControlKind::ComboBox:
                // activated fires only for a choice the user makes, so setting the index in code
                // raises no Chosen event.
                connect(static_cast<QComboBox*>(w), &QComboBox::activated, this,
                        [this, name] { dispatch(name, Event::Chosen); });
                break;
            default:
                break;
        }
    }
    // Each menu's own actions: an item caption shared by several menus is wired in each.
    for (const MenuDef& menu : def.menus) {
        QMenu* popup = findMenu(
            window, QString::fromUtf8(menu.caption.data(), qsizetype(menu.caption.size())));
        if (!popup) {
            continue;
        }
        for (QAction* action : popup->actions()) {
            // Menu items dispatch under their bare captions without the window prefix, so one
            // handler serves that caption in every menu and window.
            std::string caption = action->objectName().toStdString();
            connect(action, &QAction::triggered, this,
                    [this, caption] { dispatch(caption, Event::Chosen); });
        }
    }
}

// Watches main_, login_ and every wired list viewport. Returning false lets each event go on to
// its target.
bool WindowHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == main_ && event->type() == QEvent::Close) {
        // Closing MainWindow ends the program, whatever else is open.
        QTimer::singleShot(0, this, [this] { endProgram(); });
        return false;
    }
    if (watched == login_ && event->type() == QEvent::Close) {
        QTimer::singleShot(0, this,
                           [this] { dispatch(std::string(loginWindowDef().name), Event::Closed); });
        return false;
    }
    if (event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        QVariant name = watched->property(kEventControl);
        if (name.isValid()) {
            // Let the view select the row first, then raise the event.
            QTimer::singleShot(0, this, [this, control = name.toString().toStdString()] {
                dispatch(control, Event::DoubleClicked);
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

// Returns null for a window never built or already deleted, because the guarded pointers clear
// themselves.
QWidget* WindowHost::windowNamed(const std::string& name) const {
    if (name == mainWindowDef().name) {
        return main_;
    }
    if (name == imageBrowserWindowDef().name) {
        return browser_.data();
    }
    if (name == loginWindowDef().name) {
        return login_.data();
    }
    if (name == rivalsWindowDef().name) {
        return rivals_.data();
    }
    return nullptr;
}

// Accepts a window name, "W/c" for control c in secondary window W, or a bare control name, which
// is looked up in the main window. The loop does not break, so the last window whose name prefixes
// the input wins.
QWidget* WindowHost::widget(const std::string& name) const {
    if (name == mainWindowDef().name) {
        return main_;
    }
    QWidget* window = main_;
    std::string control = name;
    for (const WindowDef* def : {&imageBrowserWindowDef(), &loginWindowDef(), &rivalsWindowDef()}) {
        const std::string own(def->name);
        if (name == own) {
            return windowNamed(own);
        }
        if (name.rfind(own + "/", 0) == 0) {
            window = windowNamed(own);
            control = name.substr(own.size() + 1);
        }
    }
    if (!window) {
        return nullptr;
    }
    // Every UI call names its control; searching the whole widget tree each time showed up in
    // the window thread's profile while lists fill. A deleted widget clears its entry itself.
    auto cached = widgets_.find(name);
    // A cached entry is used only while its widget still exists and still sits in the window the
    // name resolves to.
    if (cached != widgets_.end() && cached->second && cached->second->window() == window) {
        return cached->second.data();
    }
    // findChild searches the whole tree and returns the first widget with that objectName, so a
    // control name must be unique within its window.
    QWidget* found = window->findChild<QWidget*>(QString::fromStdString(control));
    if (found) {
        widgets_[name] = found;
    }
    return found;
}

// True from the start of a handler until it finishes, including while a queued rerun is waiting.
bool WindowHost::handlerRunning(const std::string& control, Event event) {
    std::lock_guard lock(runningMutex_);
    return running_.count(EventKey(control, event)) != 0;
}

void WindowHost::dispatch(const std::string& control, Event event) {
    if (ending_) {
        return;
    }
    // Only the main window's Created event passes the gate below. If it has no handler, the gate
    // opens at once.
    const bool created = event == Event::Created && control == mainWindowDef().name;
    // Nothing else runs until the check at start has decided.
    if (!created && !started()) {
        return;
    }
    const Routine* handler = events_.find(control, event);
    if (!handler) {
        if (created) {
            started_.store(true, std::memory_order_release);
        }
        return;
    }
    EventKey key(control, event);
    {
        std::lock_guard lock(runningMutex_);
        // The insert fails when this control and event already has a handler in flight.
        if (!running_.insert(key).second) {
            // A button still running ignores further presses; a combo choice is kept and
            // carried out once the running one returns (choices in between merge). A window's
            // created event likewise: a window opened again while it is being set up must end
            // up set up for what was chosen last.
            const ControlDef* def = mainWindowDef().find(control);
            const bool combo = event == Event::Chosen && def && def->kind == ControlKind::ComboBox;
            if (combo || event == Event::Created) {
                pending_.insert(key);
            }
            return;
        }
    }
    // Started outside the lock, because the job start may call handlerFinished, which takes the
    // same mutex.
    startHandler(key, *handler);
}

void WindowHost::startHandler(const EventKey& key, const Routine& routine) {
    // The job label is the control name followed by the event's name in parentheses.
    std::string label = key.first + " (" + std::string(EventName(key.second)) + ")";
    WorkerHandle handle = jobs_.start(
        JobState::Kind::Handler,
        [this, routine](JobState& job) {
            QtUi ui(*this, job);
            routine(ui);
        },
        [this, key] { handlerFinished(key); }, std::move(label));
    // A zero handle means the job was refused. Finishing at once keeps the key from staying marked
    // as running forever.
    if (handle == 0) {
        handlerFinished(key);  // refused at the end of the program
    }
}

void WindowHost::handlerFinished(const EventKey& key) {
    // The gate opens even when the Created handler ends early, so the program does not stay
    // locked.
    if (key.second == Event::Created && key.first == mainWindowDef().name) {
        started_.store(true, std::memory_order_release);
    }
    {
        std::lock_guard lock(runningMutex_);
        // With no queued repeat the key is released. Otherwise it stays in running_ until the
        // rerun ends.
        if (pending_.erase(key) == 0) {
            running_.erase(key);
            return;
        }
    }
    // The key stays marked running, so a choice made before the rerun starts merges into it.
    post([this, key] {
        const Routine* handler = events_.find(key.first, key.second);
        // A rerun is dropped while the program is ending or if the handler has gone from the
        // table, releasing the key so later events can run.
        if (ending_ || !handler) {
            std::lock_guard lock(runningMutex_);
            running_.erase(key);
            return;
        }
        startHandler(key, *handler);
    });
}

// Workers are not tracked in running_ and not held back by the start gate, and they have no finish
// callback.
WorkerHandle WindowHost::startWorker(Routine routine) {
    return jobs_.start(
        JobState::Kind::Worker,
        [this, routine = std::move(routine)](JobState& job) {
            QtUi ui(*this, job);
            routine(ui);
        },
        {}, "worker");
}

void WindowHost::setBrowserOpener(std::function<void(const std::string&)> opener) {
    opener_ = std::move(opener);
}

void WindowHost::openInBrowser(const std::string& address) {
    if (opener_) {
        opener_(address);
    }
}

void WindowHost::endProgram() {
    // exchange makes the second and later calls return at once, so the program ends only once.
    if (ending_.exchange(true)) {
        return;
    }
    // Flags only: the window thread never waits for a job. They are joined after the loop.
    jobs_.requestStopAll();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != main_) {
            w->close();
        }
    }
    if (main_) {
        // Removing the filter first keeps the main window's own close from queuing a second
        // endProgram.
        main_->removeEventFilter(this);
        main_->close();
    }
    QCoreApplication::quit();
}

void WindowHost::shutdown() {
    ending_ = true;
    // Unlike requestStopAll in endProgram, this is the stop that follows the loop. The ended hook
    // then runs after the jobs are stopped.
    jobs_.stopAll();
    if (loginHooks_.ended) {
        loginHooks_.ended();
    }
}

}  // namespace quillet
