#pragma once
// The session's side of the login window: the cookies its browser profile gains are collected
// and, once a burst of them has passed, looked at for a login, which then becomes the session.
// The window host forwards the profile's cookie signals and its clear request here and keeps
// only the widgets.

#include <QMap>
#include <QNetworkCookie>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <functional>
#include <memory>

#include "session/cookie_session.h"

namespace quillet {

class LoginCookies : public QObject {
public:
    // profileFolder: where the login browser keeps its profile. Made on the window thread.
    LoginCookies(QString profileFolder, std::shared_ptr<CookieSession> session);
    ~LoginCookies() override;

    const QString& profileFolder() const { return profileFolder_; }
    // Called on the window thread once collected cookies have made a login.
    void setOnLogin(std::function<void()> onLogin) { onLogin_ = std::move(onLogin); }

    // Window thread: the profile's engine added or removed a cookie.
    void cookieChanged(const QNetworkCookie& cookie, bool added);
    // Window thread: the profile's cookies go. When no engine ran to delete them
    // (engineCleared false), its cookie database is deleted on disk.
    void clear(bool engineCleared);
    // Window thread, as the program ends: cookies not looked at yet are left alone, and a look
    // under way is finished first.
    void end();

private:
    void takeCookies();

    const QString profileFolder_;
    const std::shared_ptr<CookieSession> session_;
    std::function<void()> onLogin_;
    // The profile's cookies as its engine reported them, by domain, path and name.
    QMap<QString, QNetworkCookie> cookies_;
    QTimer batch_;      // collects a burst of cookies before they are looked at
    QThreadPool work_;  // one thread: takes the looks in order; declared last, so joined first
};

}  // namespace quillet
