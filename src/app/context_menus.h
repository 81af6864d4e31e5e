#pragma once
// The menu of the review list, which exists before the review feature does: until that feature
// binds it with its own handlers, the application binds it here. Every other list's menu is
// bound by its feature.

#include "ui/event_table.h"

namespace quillet {

void BindContextMenus(EventTable& events);

}  // namespace quillet
