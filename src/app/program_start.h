#pragma once
// What start-up wires between the program context and the window, in one place for the program
// and the window tests.

#include "account/account.h"
#include "app/program_context.h"
#include "ui/qt/window_host.h"

namespace quillet {

// The account page's store over the context; it knows whether a browser runs.
AccountAccess AccountAccessFor(const ProgramContext& context);

// The window's share of the context: the settings its save dialog remembers a folder in, and
// the login window, whose profile's login becomes the session.
void ConnectWindow(WindowHost& host, const ProgramContext& context);

}  // namespace quillet
