#include "ui/qt/browser_box.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFuture>
#include <QFutureWatcher>
#include <QHash>
#include <QLibrary>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <QtDebug>
#include <atomic>

#include "ui/qt/browser_engine.h"

namespace quillet {

namespace {

constexpr const char* kModuleName = "libquillet_browser_engine.so";

std::atomic<bool> engineStarted{false};  // set on the window thread, read by jobs

// Mapping the module maps the web engine's libraries, some 150 MB with their relocations: a
// worker thread does it, once per path for the whole run (the library stays loaded: the engine
// cannot be unloaded safely). The global pool is waited for when the application ends.
QFuture<BrowserModule> loadModule(const QString& path) {
    static QHash<QString, QFuture<BrowserModule>> loads;  // touched on the window thread only
    auto found = loads.constFind(path);
    if (found != loads.cend()) {
        return *found;
    }
    auto promise = std::make_shared<QPromise<BrowserModule>>();
    QFuture<BrowserModule> future = promise->future();
    loads.insert(path, future);
    promise->start();
    QThreadPool::globalInstance()->start([promise, path] {
        QLibrary library(path);
        BrowserModule module;
        module.start = reinterpret_cast<QuilletStartBrowserEngine>(
            library.resolve(QUILLET_BROWSER_ENGINE_START));
        module.create = reinterpret_cast<QuilletCreateBrowserEngine>(
            library.resolve(QUILLET_BROWSER_ENGINE_FACTORY));
        if (module.start == nullptr || module.create == nullptr) {
            module = {nullptr, nullptr,
                      library.isLoaded() ? path + QStringLiteral(" lacks the engine's entry points")
                                         : library.errorString()};
        }
        promise->addResult(module);
        promise->finish();
    });
    return future;
}

}  // namespace

BrowserBox::BrowserBox(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    stepTimer_.setSingleShot(true);
    stepTimer_.setInterval(0);
    connect(&stepTimer_, &QTimer::timeout, this, [this] { step(); });
}

BrowserBox::~BrowserBox() = default;

QString BrowserBox::modulePath() {
    const QString fromEnvironment = qEnvironmentVariable("QUILLET_BROWSER_ENGINE");
    if (!fromEnvironment.isEmpty()) {
        return fromEnvironment;
    }
    const QString beside = QCoreApplication::applicationDirPath() + '/' + kModuleName;
    if (QFileInfo::exists(beside)) {
        return beside;
    }
    const QString installed = QCoreApplication::applicationDirPath() +
                              QStringLiteral("/" QUILLET_BROWSER_ENGINE_INSTALL_DIR "/") +
                              kModuleName;
    if (QFileInfo::exists(installed)) {
        return installed;
    }
#ifdef QUILLET_BROWSER_ENGINE_BUILD_PATH
    return QStringLiteral(QUILLET_BROWSER_ENGINE_BUILD_PATH);
#else
    return beside;
#endif
}

void BrowserBox::start() {
    if (stage_ != Stage::None) {
        return;
    }
    stage_ = Stage::LoadingModule;
    // The watcher is the box's child: a box destroyed meanwhile hears nothing.
    auto* watcher = new QFutureWatcher<BrowserModule>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        const BrowserModule module = watcher->result();
        watcher->deleteLater();
        moduleLoaded(module);
    });
    watcher->setFuture(loadModule(modulePath()));
}

void BrowserBox::moduleLoaded(const BrowserModule& module) {
    if (module.create == nullptr) {
        qWarning("browser engine unavailable: %s", qPrintable(module.error));
        fail();
        return;
    }
    module_ = module;
    stage_ = Stage::StartingEngine;
    nextStep();
}

void BrowserBox::nextStep() {
    // A timer rather than a posted call: the engine finishes pieces of its own on zero timers it
    // started in the step before, and those must come first.
    stepTimer_.start();
}

// One piece of the start per turn: the engine's own start (shared by every view), the view, its
// preparation, then the load that waits, if any.
void BrowserBox::step() {
    switch (stage_) {
        case Stage::StartingEngine:
            module_.start();
            stage_ = Stage::CreatingView;
            nextStep();
            return;
        case Stage::CreatingView:
            engine_.reset(module_.create(this, profilePath_, cookieWatcher_));
            engineStarted = true;
            layout()->addWidget(engine_->view());
            stage_ = Stage::PreparingView;
            nextStep();
            return;
        case Stage::PreparingView:
            engine_->prepare();
            stage_ = Stage::Ready;
            // The load waits a turn more: the preparation finishes on the engine's own timers.
            nextStep();
            return;
        case Stage::Ready:
            sendPending();
            return;
        default:
            return;
    }
}

void BrowserBox::fail() {
    stage_ = Stage::Failed;
    std::optional<PendingLoad> pending = std::exchange(pending_, std::nullopt);
    std::vector<std::function<void(QString)>> reads = std::exchange(pendingReads_, {});
    if (pending && pending->finished) {
        pending->finished(false);
    }
    for (auto& done : reads) {
        done(QString());
    }
}

void BrowserBox::sendPending() {
    if (pending_) {
        PendingLoad pending = std::move(*pending_);
        pending_.reset();
        engine_->load(pending.url, std::move(pending.finished));
    }
    for (auto& done : std::exchange(pendingReads_, {})) {
        engine_->runScript(QStringLiteral("document.cookie"), std::move(done));
    }
}

void BrowserBox::load(const QUrl& url, std::function<void(bool)> finished) {
    if (stage_ == Stage::Failed) {
        if (finished) {
            finished(false);
        }
        return;
    }
    if (stage_ == Stage::Ready) {
        engine_->load(url, std::move(finished));
        return;
    }
    pending_ = PendingLoad{url, std::move(finished)};
    start();
}

void BrowserBox::readCookie(std::function<void(QString)> done) {
    if (stage_ == Stage::Ready) {
        engine_->runScript(QStringLiteral("document.cookie"), std::move(done));
        return;
    }
    if (!pending_) {
        done(QString());
        return;
    }
    pendingReads_.push_back(std::move(done));
}

void BrowserBox::runScript(const QString& script, std::function<void(QString)> done) {
    if (stage_ != Stage::Ready) {
        done(QString());
        return;
    }
    engine_->runScript(script, std::move(done));
}

void BrowserBox::warmUp() {
    start();
}

void BrowserBox::usePersistentProfile(const QString& storagePath,
                                      std::function<void(const QNetworkCookie&, bool)> watcher) {
    profilePath_ = storagePath;
    cookieWatcher_ = std::move(watcher);
}

bool BrowserBox::clearCookies() {
    if (engine_ == nullptr) {
        return false;
    }
    engine_->clearCookies();
    return true;
}

bool BrowserBox::anyEngineCreated() {
    return engineStarted;
}

}  // namespace quillet
