#pragma once
// The two account lookups: the reputation report (按钮1) and the listing times (按钮_ww1).
// Both take the service's session cookie from the hidden browser box first.

#include "lookup/service_cookie.h"
#include "ui/event_table.h"
#include "ui/ui.h"

namespace quillet {

// What the bound handlers share: the browser box, one lookup at a time.
struct LookupState {
    BrowserGate browser;
};

void ReputationReportHandler(Ui& ui, LookupState& state);
void ListingTimesHandler(Ui& ui, LookupState& state);

void BindLookupHandlers(EventTable& events);

}  // namespace quillet
