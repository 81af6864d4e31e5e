#pragma once
// The program's event table: every built handler, bound to its control and event.

#include "account/account.h"
#include "alert/alert_page.h"
#include "track/handlers.h"
#include "ui/event_table.h"

namespace quillet {

// history: the rank history opened at start; without one, the tracking page says why.
// account: where the account page keeps its settings and the session; without one, the page
// shows the session state and keeps nothing.
EventTable BuildEventTable(HistoryAccess history = {}, AccountAccess account = {},
                           AlertAccess alerts = {});

}  // namespace quillet
