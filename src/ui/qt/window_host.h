#pragma once
// The window thread's side of the UI services. It owns the windows and the jobs, turns widget
// signals into events of the event table, and carries out each job's UI call on the window
// thread while the job waits. The window thread itself never waits, sleeps or nests a loop.

#include <QNetworkCookie>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "settings/settings.h"
#include "ui/event_table.h"
#include "ui/jobs.h"
#include "ui/window_table.h"

class QMainWindow;

namespace quillet {

class WindowHost : public QObject {
public:
    // Every job's requests go out on `network`.
    explicit WindowHost(const EventTable& events, net::Network network = {},
                        QObject* parent = nullptr);
    ~WindowHost() override;

    // Builds MainWindow, shows it and raises its created event once the loop runs.
    QMainWindow* createMainWindow();
    QMainWindow* mainWindow() const { return main_; }
    QWidget* imageBrowserWindow() const { return browser_; }

    // Raises an event: starts its handler as a job unless that handler is still running. A
    // combo choice made meanwhile runs once after it, with the entry selected then. Until the
    // created event's handler has returned, every other event is ignored.
    void dispatch(const std::string& control, Event event);
    // True while the handler of that control and event runs (a press of it is then ignored).
    bool handlerRunning(const std::string& control, Event event);
    // True once MainWindow's created event (the version check) has returned.
    bool started() const { return started_.load(std::memory_order_acquire); }

    // The widget of a control name ("ImageBrowserWindow/…" for the second window, a window's
    // own name for the window); nullptr when unknown.
    QWidget* widget(const std::string& name) const;
    // Builds (or rebuilds) ImageBrowserWindow and shows it, owned by `owner`.
    void openImageBrowser(QWidget* owner);

    // The login window: built once, shown again on every opening. Its browser keeps its profile
    // in the hooks' folder and reports every cookie change to them; what the cookies mean is the
    // session's business.
    struct LoginHooks {
        QString profileFolder;
        std::function<void(const QNetworkCookie& cookie, bool added)> cookieChanged;
        // The profile's cookies are to go; engineCleared: its running engine deleted them.
        std::function<void(bool engineCleared)> cleared;
        // The program ends: no more looks at cookies; one under way is finished first.
        std::function<void()> ended;
    };
    void setLogin(LoginHooks hooks);
    void openLoginWindow(QWidget* owner);
    QWidget* loginWindow() const { return login_; }
    // Closes the login window when it is open (once logged in).
    void closeLoginWindow();
    // Deletes the login profile's cookies: through its engine when it runs, else on disk.
    void clearLoginCookies();

    // RivalsWindow: built once, and on every opening shown again as its table has it (its title
    // and an empty list) for the handler to fill.
    void openRivalsWindow(QWidget* owner);
    QWidget* rivalsWindow() const { return rivals_; }

    // Runs f on the window thread and returns its result; the calling job waits, and a stop
    // wakes it with StopRequested. A call queued by a stopped job is dropped, not applied.
    template <class F>
    auto call(JobState& job, F f) -> std::invoke_result_t<F>;
    // Runs start(done) on the window thread and waits until done(value) is called there.
    template <class R>
    R await(JobState& job, std::function<void(std::function<void(R)>)> start);

    // Posts f to the window thread. The hand-off mutex is held while posting and taken first
    // by the posted body, so the job's writes visibly happen before the window thread's reads
    // (Qt's own queue is invisible to ThreadSanitizer).
    template <class F>
    void post(F f);

    // The settings the save dialog remembers its folder in; without them it remembers nothing.
    void setSettings(std::shared_ptr<Settings> settings) { settings_ = std::move(settings); }
    Settings* settings() const { return settings_.get(); }

    // How an address reaches the user's browser; tests replace it.
    void setBrowserOpener(std::function<void(const std::string&)> opener);
    void openInBrowser(const std::string& address);

    WorkerHandle startWorker(Routine routine);
    void endWorker(WorkerHandle handle) { jobs_.stop(handle); }
    // Stops every job; no handler runs afterwards; closes the windows and leaves the loop.
    void endProgram();
    // Stops and joins every job (after the loop has ended).
    void shutdown();
    JobRunner& jobs() { return jobs_; }
    const EventTable& events() const { return events_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using EventKey = std::pair<std::string, Event>;
    void wire(QWidget* window, const WindowDef& def, const std::string& prefix);
    // The window of that name, built or not yet (nullptr); nullptr for a name of no window.
    QWidget* windowNamed(const std::string& name) const;
    // Starts the handler of a key already marked running.
    void startHandler(const EventKey& key, const Routine& routine);
    void handlerFinished(const EventKey& key);

    const EventTable& events_;
    JobRunner jobs_;
    QMainWindow* main_ = nullptr;
    QPointer<QWidget> browser_;
    QPointer<QWidget> login_;
    QPointer<QWidget> rivals_;
    LoginHooks loginHooks_;
    std::shared_ptr<Settings> settings_;

    std::mutex runningMutex_;
    std::set<EventKey> running_;
    std::set<EventKey> pending_;  // combo choices made while their handler ran
    std::function<void(const std::string&)> opener_;
    std::atomic<bool> ending_{false};
    std::atomic<bool> started_{false};
    mutable std::unordered_map<std::string, QPointer<QWidget>> widgets_;  // window thread only
    // Static, so the posted body can take it before reading anything the job wrote.
    static inline std::mutex handoff_;
};

namespace detail {
template <class R>
struct CallSlot {
    std::atomic<bool> done{false};
    R value{};
};
struct Unit {};
}  // namespace detail

template <class F>
void WindowHost::post(F f) {
    std::lock_guard lock(handoff_);
    QMetaObject::invokeMethod(
        this,
        [f = std::move(f)]() mutable {
            { std::lock_guard taken(handoff_); }
            f();
        },
        Qt::QueuedConnection);
}

template <class F>
auto WindowHost::call(JobState& job, F f) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    using Stored = std::conditional_t<std::is_void_v<R>, detail::Unit, R>;
    job.check();
    auto self = job.shared_from_this();
    auto slot = std::make_shared<detail::CallSlot<Stored>>();
    post([self, slot, f = std::move(f)]() mutable {
        if (self->stopRequested()) {
            return;  // a stopped job makes no further control update
        }
        if constexpr (std::is_void_v<R>) {
            f();
        } else {
            slot->value = f();
        }
        slot->done.store(true, std::memory_order_release);
        self->notify();
    });
    job.waitUntil([&] { return slot->done.load(std::memory_order_acquire); });
    if constexpr (!std::is_void_v<R>) {
        return std::move(slot->value);
    }
}

template <class R>
R WindowHost::await(JobState& job, std::function<void(std::function<void(R)>)> start) {
    job.check();
    auto self = job.shared_from_this();
    auto slot = std::make_shared<detail::CallSlot<R>>();
    post([self, slot, start = std::move(start)] {
        if (self->stopRequested()) {
            return;
        }
        start([self, slot](R value) {
            if (slot->done.load(std::memory_order_acquire)) {
                return;
            }
            slot->value = std::move(value);
            slot->done.store(true, std::memory_order_release);
            self->notify();
        });
    });
    job.waitUntil([&] { return slot->done.load(std::memory_order_acquire); });
    return std::move(slot->value);
}

}  // namespace quillet
