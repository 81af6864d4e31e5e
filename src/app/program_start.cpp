#include "app/program_start.h"

#include "ui/qt/browser_box.h"

namespace quillet {

AccountAccess AccountAccessFor(const StartedAccount& account) {
    return {std::make_shared<SettingsAccountStore>(account.session,
                                                   [] { return BrowserBox::anyEngineCreated(); })};
}

void ConnectLogin(WindowHost& host, std::shared_ptr<CookieSession> session) {
    host.setLogin(QString::fromStdString(LoginProfileFolder()),
                  [session = std::move(session)](const QList<QNetworkCookie>& cookies) {
                      return session->TakeLogin(cookies);
                  });
}

}  // namespace quillet
