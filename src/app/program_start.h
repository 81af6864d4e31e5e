#pragma once
// What start-up wires between the account page, the session and the window, in one place for the
// program and the window tests.

#include <memory>

#include "account/account.h"
#include "session/account_store.h"
#include "ui/qt/window_host.h"

namespace quillet {

// The account page's store over the started session; it knows whether a browser runs.
AccountAccess AccountAccessFor(const StartedAccount& account);

// A login the window's login profile makes becomes the session.
void ConnectLogin(WindowHost& host, std::shared_ptr<CookieSession> session);

}  // namespace quillet
