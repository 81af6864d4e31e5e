/*
 * Names events for logs and keeps a list of (control, event, handler) bindings that is searched in
 * order. Binding a pair again replaces its handler instead of adding a second entry.
 */
#include "ui/event_table.h"

namespace quillet {

std::string_view EventName(Event event) {
    switch (event) {
        case Event::Created:
            return "created";
        case Event::Clicked:
            return "clicked";
        case Event::RightClicked:
            return "right-clicked";
        case Event::DoubleClicked:
            return "double-clicked";
        case Event::Chosen:
            return "chosen";
        case Event::Closed:
            return "closed";
    }
    // Reached only by a value outside the listed enumerators.
    return "event";
}

void EventTable::bind(std::string_view control, Event event, Routine handler) {
    for (auto& binding : bindings_) {
        // Replacing in place keeps the binding at its first position in bindings().
        if (binding.control == control && binding.event == event) {
            binding.handler = std::move(handler);
            return;
        }
    }
    bindings_.push_back({std::string(control), event, std::move(handler)});
}

const Routine* EventTable::find(std::string_view control, Event event) const {
    for (const auto& binding : bindings_) {
        if (binding.control == control && binding.event == event) {
            return &binding.handler;
        }
    }
    return nullptr;
}

}  // namespace quillet
