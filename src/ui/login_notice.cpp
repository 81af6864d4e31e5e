#include "ui/login_notice.h"

#include "net/session.h"

namespace quillet {

std::string LoginStatusText(bool loggedIn, bool expired, const std::string& nick) {
    if (!loggedIn) {
        return kNotLoggedInText;
    }
    return (expired ? kLoginExpiredPrefix : kLoggedInPrefix) + nick;
}

std::string CurrentLoginStatusText() {
    const std::shared_ptr<MarketplaceSession> session = InstalledMarketplaceSession();
    if (session == nullptr || !session->LoggedIn()) {
        return kNotLoggedInText;
    }
    return LoginStatusText(true, session->Expired(), session->Nick());
}

void TellLoginWall(Ui& ui, LoginWall wall, int style, const std::string& caption) {
    if (wall == LoginWall::None) {
        return;
    }
    const std::shared_ptr<MarketplaceSession> session = InstalledMarketplaceSession();
    const bool sessionSent = session != nullptr && session->LoggedIn();
    if (wall == LoginWall::Login && sessionSent) {
        session->MarkExpired();
        ui.SetControlText(kLoginStatusLabel, CurrentLoginStatusText());
    }
    ui.ShowMessage(LoginWallNotice(wall, sessionSent), style, caption);
}

}  // namespace quillet
