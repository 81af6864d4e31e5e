#pragma once
// The program's event table: every built handler, bound to its control and event.

#include "track/handlers.h"
#include "ui/event_table.h"

namespace quillet {

// history: the rank history opened at start; without one, the tracking page says why.
EventTable BuildEventTable(HistoryAccess history = {});

}  // namespace quillet
