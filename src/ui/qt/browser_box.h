#pragma once
// The hidden browser box. Its web engine is created on the first load() (or warmUp()), from a
// module loaded at that moment; until then the box is an empty widget and the program has no web
// engine mapped. The start runs in pieces so the window thread never stalls on it for long: the
// module is loaded on a worker thread, then the engine, the view and its page are made on the
// window thread, one piece per turn of the event loop.

#include <QNetworkCookie>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui/qt/browser_engine.h"

namespace quillet {

class BrowserBox : public QWidget {
    Q_OBJECT

public:
    explicit BrowserBox(QWidget* parent = nullptr);
    ~BrowserBox() override;

    // Loads the page, starting the engine first if needed; returns at once. `finished`
    // (optional) is told whether the page loaded, and told false when the engine cannot be
    // created. A load asked while an earlier one is still waiting for the engine replaces it: only
    // the later one loads and reports, as a load replaces a load in progress.
    void load(const QUrl& url, std::function<void(bool)> finished = {});
    // The loaded document's cookie text (document.cookie). The empty text when nothing was ever
    // loaded, given at once; while a load waits for the engine, given once that load has started.
    void readCookie(std::function<void(QString)> done);
    // Starts the engine and prepares the view without loading anything, so that a later first
    // load finds it ready.
    void warmUp();

    // The engine's view exists (loads go straight to it).
    bool engineCreated() const { return engine_ != nullptr; }
    // The engine's start is over: created and prepared, or failed.
    bool engineSettled() const { return stage_ == Stage::Ready || stage_ == Stage::Failed; }

    // Runs a script in the loaded document (as readCookie does); `done` gets its result as text,
    // the empty text at once while the engine is not ready.
    void runScript(const QString& script, std::function<void(QString)> done);
    // Before the first load: the engine gets a persistent profile of its own in storagePath and
    // tells `watcher` of its cookies (the login window's box).
    void usePersistentProfile(const QString& storagePath,
                              std::function<void(const QNetworkCookie&, bool)> watcher);
    // Deletes the cookies of the box's profile; false when its engine does not exist (the caller
    // then deletes them on disk).
    bool clearCookies();
    // Whether any box of this process has created its engine.
    static bool anyEngineCreated();

    // Where the engine module is looked for: $QUILLET_BROWSER_ENGINE, then beside the program,
    // then where the build put it.
    static QString modulePath();

private:
    enum class Stage {
        None,
        LoadingModule,
        StartingEngine,
        CreatingView,
        PreparingView,
        Ready,
        Failed
    };
    struct PendingLoad {
        QUrl url;
        std::function<void(bool)> finished;
    };

    void start();
    void moduleLoaded(const BrowserModule& module);
    void nextStep();
    void step();
    void fail();
    void sendPending();

    std::unique_ptr<BrowserEngine> engine_;
    QTimer stepTimer_;
    Stage stage_ = Stage::None;
    std::optional<PendingLoad> pending_;
    std::vector<std::function<void(QString)>> pendingReads_;
    BrowserModule module_;
    QString profilePath_;
    std::function<void(const QNetworkCookie&, bool)> cookieWatcher_;
};

}  // namespace quillet
