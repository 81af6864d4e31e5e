/*
 * Wires the program context into the window host. The account store can ask whether any embedded
 * browser engine has been created. A login-cookie watcher over the login profile feeds the shared
 * session, and the host reaches the watcher only through the callbacks it is given.
 */
#include "app/program_start.h"

#include <QPointer>

#include "session/login_cookies.h"
#include "ui/qt/browser_box.h"

namespace quillet {

AccountAccess AccountAccessFor(const ProgramContext& context) {
    return context.accountAccess([] { return BrowserBox::anyEngineCreated(); });
}

void ConnectWindow(WindowHost& host, const ProgramContext& context) {
    host.setSettings(context.settings());
    auto login = std::make_shared<LoginCookies>(
        QString::fromStdString(context.loginProfileFolder()), context.session());
    // QPointer makes the callback do nothing once the host has been destroyed.
    login->setOnLogin([host = QPointer<WindowHost>(&host)] {
        if (host) {
            host->closeLoginWindow();
        }
    });
    // The host keeps the login's side alive through its hooks.
    host.setLogin(
        {login->profileFolder(),
         [login](const QNetworkCookie& cookie, bool added) { login->cookieChanged(cookie, added); },
         [login](bool engineCleared) { login->clear(engineCleared); }, [login] { login->end(); }});
}

}  // namespace quillet
