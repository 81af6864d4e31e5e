#pragma once
// The boundary to the embedded web engine. The engine lives in a module of its own that is
// loaded on first use, so a program that never browses never maps the web engine libraries.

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
};

}  // namespace quillet

// The module's entry points. The start does the next piece of the web engine's own start, shared
// by every view the module creates, and tells whether more remains; the factories finish the start
// themselves when called before it is done. Both run on the window thread.
extern "C" {
using QuilletCreateBrowserEngine = quillet::BrowserEngine* (*)(QWidget* parent);
using QuilletStartBrowserEngine = bool (*)();
}
#define QUILLET_BROWSER_ENGINE_FACTORY "quillet_create_browser_engine"
#define QUILLET_BROWSER_ENGINE_START "quillet_start_browser_engine"
