/*
 * Reads the login state from the session of the calling thread's network, so a job sees its
 * runner's session and a thread with no network or session reports not logged in. TellLoginWall
 * marks that session expired when a login page comes back while it is logged in.
 */
#include "ui/login_notice.h"

#include "net/network.h"

namespace quillet {

namespace {

// The session of the calling job's network; nullptr without one.
MarketplaceSession* jobSession() {
    const net::Network* network = net::ThreadNetwork();
    return network != nullptr ? network->session.get() : nullptr;
}

}  // namespace

std::string LoginStatusText(bool loggedIn, bool expired, const std::string& nick) {
    if (!loggedIn) {
        // When not logged in, expired and nick are ignored.
        return kNotLoggedInText;
    }
    // For example, expired true and nick "a" give kLoginExpiredPrefix followed by "a".
    return (expired ? kLoginExpiredPrefix : kLoggedInPrefix) + nick;
}

bool CurrentlyLoggedIn() {
    MarketplaceSession* session = jobSession();
    return session != nullptr && session->loggedIn();
}

std::string CurrentLoginStatusText() {
    MarketplaceSession* session = jobSession();
    if (session == nullptr || !session->loggedIn()) {
        return kNotLoggedInText;
    }
    return LoginStatusText(true, session->expired(), session->nick());
}

void TellLoginWall(Ui& ui, LoginWall wall, int style, const std::string& caption) {
    if (wall == LoginWall::None) {
        return;
    }
    MarketplaceSession* session = jobSession();
    // This is read before markExpired, so the notice still tells that a session was sent. Only a
    // login wall marks the session expired; other walls leave it as it is.
    const bool sessionSent = session != nullptr && session->loggedIn();
    if (wall == LoginWall::Login && sessionSent) {
        session->markExpired();
        ui.SetControlText(kLoginStatusLabel, CurrentLoginStatusText());
    }
    ui.ShowMessage(LoginWallNotice(wall, sessionSent), style, caption);
}

}  // namespace quillet
