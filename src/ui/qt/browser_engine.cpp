// The web engine module: QWebEngineView behind the BrowserEngine interface.

#include "ui/qt/browser_engine.h"

#include <unistd.h>

#include <QByteArray>
#include <QPointer>
#include <QVariant>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

// Must run before the first view exists: the engine reads its flags once, when it starts.
void prepareChromiumFlags() {
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // The view is never shown, and hidden pages get their timers throttled; the page scripts
    // that set the session cookie must run on time. Nothing may phone home either.
    for (const char* flag : {"--disable-background-timer-throttling",
                             "--disable-background-networking", "--disable-component-update"}) {
        if (!flags.contains(flag)) {
            flags += ' ';
            flags += flag;
        }
    }
    // The engine refuses to start as root with its sandbox on.
    if (geteuid() == 0 && !flags.contains("--no-sandbox")) {
        flags += " --no-sandbox";
    }
    // Without the sandbox the zygote process serves no purpose, and the engine's start waits on
    // the window thread until it is up (0.2-0.5 s here); child processes are then launched from
    // the engine's launcher thread instead.
    const bool sandboxOff =
        flags.contains("--no-sandbox") || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX");
    if (sandboxOff && !flags.contains("--no-zygote")) {
        flags += " --no-zygote";
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
}

// The web engine's own start, done once for every view: its flags, then its context (the browser
// threads and the helper processes it launches), which the first profile brings up.
void startEngine() {
    static bool started = false;
    if (!started) {
        prepareChromiumFlags();
        QWebEngineProfile::defaultProfile();
        started = true;
    }
}

class WebEngine : public quillet::BrowserEngine {
public:
    explicit WebEngine(QWidget* parent) : view_(new QWebEngineView(parent)) {}
    // A view whose page lives in a persistent profile of its own: its cookies survive the run,
    // apart from the default profile's.
    WebEngine(QWidget* parent, const QString& storagePath, const quillet::CookieWatcher& watcher)
        : view_(new QWebEngineView(parent)) {
        auto* profile = new QWebEngineProfile(QStringLiteral("quillet-login"), view_.data());
        profile->setPersistentStoragePath(storagePath);
        profile->setCachePath(storagePath + QStringLiteral("/cache"));
        profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        // Session cookies too: a login the user made should outlive the run, as its copy does.
        profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
        QWebEngineCookieStore* store = profile->cookieStore();
        QObject::connect(store, &QWebEngineCookieStore::cookieAdded, view_.data(),
                         [watcher](const QNetworkCookie& cookie) { watcher(cookie, true); });
        QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, view_.data(),
                         [watcher](const QNetworkCookie& cookie) { watcher(cookie, false); });
        store->loadAllCookies();
        view_->setPage(new QWebEnginePage(profile, view_.data()));
    }
    ~WebEngine() override {
        // A page must go before its profile, which is the view's child too.
        if (view_ != nullptr) {
            delete view_->page();
        }
        delete view_.data();
    }

    QWidget* view() override { return view_; }

    void load(const QUrl& url, std::function<void(bool)> finished) override {
        if (view_ == nullptr) {
            return;
        }
        prepared_ = true;  // a load prepares the page itself; a shown page would stay shown
        QObject::disconnect(loadConnection_);
        if (finished) {
            // Only the load started here reports; a later load replaces the listener.
            loadConnection_ =
                QObject::connect(view_.data(), &QWebEngineView::loadFinished, view_.data(),
                                 [this, finished = std::move(finished)](bool ok) {
                                     QObject::disconnect(loadConnection_);
                                     finished(ok);
                                 });
        }
        view_->load(url);
    }

    void runScript(const QString& script, std::function<void(QString)> done) override {
        if (view_ == nullptr) {
            done(QString());
            return;
        }
        view_->page()->runJavaScript(
            script, [done = std::move(done)](const QVariant& result) { done(result.toString()); });
    }

    void prepare() override {
        if (view_ == nullptr || prepared_) {
            return;
        }
        prepared_ = true;
        // Asking for the page to be shown makes the engine create its web contents (and start a
        // page process) in a turn of its own, ahead of the first load; once created they take the
        // view's own visibility again.
        view_->page()->setVisible(true);
    }

    void clearCookies() override {
        if (view_ != nullptr) {
            view_->page()->profile()->cookieStore()->deleteAllCookies();
        }
    }

private:
    QPointer<QWebEngineView> view_;
    bool prepared_ = false;
    QMetaObject::Connection loadConnection_;
};

}  // namespace

extern "C" Q_DECL_EXPORT void quillet_start_browser_engine() {
    startEngine();
}

extern "C" Q_DECL_EXPORT quillet::BrowserEngine* quillet_create_browser_engine(
    QWidget* parent, const QString& storagePath, const quillet::CookieWatcher& watcher) {
    startEngine();
    return storagePath.isEmpty() ? new WebEngine(parent)
                                 : new WebEngine(parent, storagePath, watcher);
}
