#include "ui/qt/browser_box.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QVBoxLayout>
#include <QtDebug>
#include <atomic>

#include "ui/qt/browser_engine.h"

namespace quillet {

namespace {

constexpr const char* kModuleName = "libquillet_browser_engine.so";

std::atomic<bool> engineStarted{false};  // set on the window thread, read by jobs

}  // namespace

BrowserBox::BrowserBox(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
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

bool BrowserBox::createEngine() {
    if (engine_ != nullptr) {
        return true;
    }
    if (failed_) {
        return false;
    }
    // The library stays loaded for the rest of the run: the engine cannot be unloaded safely.
    QLibrary library(modulePath());
    if (profilePath_.isEmpty()) {
        auto create = reinterpret_cast<QuilletCreateBrowserEngine>(
            library.resolve(QUILLET_BROWSER_ENGINE_FACTORY));
        if (create != nullptr) {
            engine_.reset(create(this));
        }
    } else {
        auto create = reinterpret_cast<QuilletCreateProfileBrowserEngine>(
            library.resolve(QUILLET_PROFILE_BROWSER_ENGINE_FACTORY));
        if (create != nullptr) {
            engine_.reset(create(this, profilePath_, cookieWatcher_));
        }
    }
    if (engine_ == nullptr) {
        qWarning("browser engine unavailable: %s", qPrintable(library.errorString()));
        failed_ = true;
        return false;
    }
    engineStarted = true;
    layout()->addWidget(engine_->view());
    return true;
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

void BrowserBox::load(const QUrl& url, std::function<void(bool)> finished) {
    if (!createEngine()) {
        if (finished) {
            finished(false);
        }
        return;
    }
    engine_->load(url, std::move(finished));
}

void BrowserBox::readCookie(std::function<void(QString)> done) {
    if (engine_ == nullptr) {
        done(QString());
        return;
    }
    engine_->runScript(QStringLiteral("document.cookie"), std::move(done));
}

}  // namespace quillet
