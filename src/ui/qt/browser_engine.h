#pragma once
// The boundary to the embedded web engine. The engine lives in a module of its own that is
// loaded on first use, so a program that never browses never maps the web engine libraries.

#include <QNetworkCookie>
#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

namespace quillet {

class BrowserEngine {
public:
    virtual ~BrowserEngine() = default;
    // The engine's view, a child of the widget given to the factory.
    virtual QWidget* view() = 0;
    // `finished` (may be empty) is told whether the page loaded.
    virtual void load(const QUrl& url, std::function<void(bool)> finished) = 0;
    // Runs a script in the loaded document; `done` receives its result as text.
    virtual void runScript(const QString& script, std::function<void(QString)> done) = 0;
    // Prepares the view's page ahead of its first load, in a turn of the event loop of its own
    // (a load does it itself otherwise).
    virtual void prepare() {}
    // Deletes every cookie of the view's profile, on disk too.
    virtual void clearCookies() = 0;
};

// Told of each cookie the profile adds (added) or drops (!added), those it held from an earlier
// run included.
using CookieWatcher = std::function<void(const QNetworkCookie& cookie, bool added)>;

}  // namespace quillet

// The module's entry points, all for the window thread. The start does the web engine's own
// start, shared by every view the module creates (once; the factories do it when it has not been
// done). The factory makes a view in the default profile when storagePath is empty, else in a
// persistent profile of its own there whose cookies `watcher` is told of.
extern "C" {
using QuilletStartBrowserEngine = void (*)();
using QuilletCreateBrowserEngine =
    quillet::BrowserEngine* (*)(QWidget* parent, const QString& storagePath,
                                const quillet::CookieWatcher& watcher);
}
#define QUILLET_BROWSER_ENGINE_START "quillet_start_browser_engine"
#define QUILLET_BROWSER_ENGINE_FACTORY "quillet_create_browser_engine"

namespace quillet {

// The module's entry points once loaded; create is null (and error says why) when it is not.
struct BrowserModule {
    QuilletStartBrowserEngine start = nullptr;
    QuilletCreateBrowserEngine create = nullptr;
    QString error;
};

}  // namespace quillet
