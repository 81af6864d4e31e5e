#include "session/login_cookies.h"

#include <QDir>
#include <QFile>

namespace quillet {

namespace {

QString cookieKey(const QNetworkCookie& cookie) {
    return cookie.domain() + u'\t' + cookie.path() + u'\t' + QString::fromUtf8(cookie.name());
}

}  // namespace

LoginCookies::LoginCookies(QString profileFolder, std::shared_ptr<CookieSession> session)
    : profileFolder_(std::move(profileFolder)), session_(std::move(session)) {
    batch_.setSingleShot(true);
    batch_.setInterval(100);
    connect(&batch_, &QTimer::timeout, this, [this] { takeCookies(); });
    work_.setMaxThreadCount(1);
}

LoginCookies::~LoginCookies() {
    end();
}

void LoginCookies::end() {
    batch_.stop();
    work_.waitForDone();
}

void LoginCookies::cookieChanged(const QNetworkCookie& cookie, bool added) {
    if (added) {
        cookies_.insert(cookieKey(cookie), cookie);
    } else {
        cookies_.remove(cookieKey(cookie));
    }
    // A login sets a burst of cookies: they are looked at together once it has passed.
    if (session_ && added) {
        batch_.start();
    }
}

void LoginCookies::takeCookies() {
    // Taking a login writes the session's copy (under a lock a timer's run may hold): that is
    // done on a thread of its own, one look at a time, and the window is told once it is over.
    work_.start([this, cookies = cookies_.values()] {
        if (session_->takeLogin(cookies)) {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (onLogin_) {
                        onLogin_();
                    }
                },
                Qt::QueuedConnection);
        }
    });
}

void LoginCookies::clear(bool engineCleared) {
    cookies_.clear();
    if (engineCleared || profileFolder_.isEmpty()) {
        return;
    }
    // No engine runs on the profile: its cookie database goes with its journal.
    for (const char* name : {"Cookies", "Cookies-journal"}) {
        QFile::remove(QDir(profileFolder_).filePath(QString::fromLatin1(name)));
    }
}

}  // namespace quillet
