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
    // Does the next piece of the view's preparation ahead of its first load (a load does whatever
    // is left itself) and tells whether more remains. Each piece is one short stretch of the
    // window thread, so a caller runs them in separate turns of the event loop.
    virtual bool prepareStep() { return false; }
    // Deletes every cookie of the view's profile, on disk too.
    virtual void clearCookies() = 0;
};

// Told of each cookie the profile adds (added) or drops (!added), those it held from an earlier
// run included.
using CookieWatcher = std::function<void(const QNetworkCookie& cookie, bool added)>;

}  // namespace quillet

// The module's entry points. The start does the next piece of the web engine's own start, shared
// by every view the module creates, and tells whether more remains; the factories finish the start
// themselves when called before it is done. Both run on the window thread.
extern "C" {
using QuilletCreateBrowserEngine = quillet::BrowserEngine* (*)(QWidget* parent);
using QuilletStartBrowserEngine = bool (*)();
// A view with a persistent profile of its own in storagePath, whose cookies are watched.
using QuilletCreateProfileBrowserEngine =
    quillet::BrowserEngine* (*)(QWidget* parent, const QString& storagePath,
                                const quillet::CookieWatcher& watcher);
}
#define QUILLET_BROWSER_ENGINE_FACTORY "quillet_create_browser_engine"
#define QUILLET_BROWSER_ENGINE_START "quillet_start_browser_engine"
#define QUILLET_PROFILE_BROWSER_ENGINE_FACTORY "quillet_create_profile_browser_engine"
