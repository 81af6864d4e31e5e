// The program's event table against the window table: every binding names a control, menu item
// or window that exists, of the kind its event comes from.
#include "app/event_bindings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ui/window_table.h"

namespace quillet {
namespace {

// Why the binding cannot fire, or "" when it can.
std::string bindingProblem(const std::string& name, Event event) {
    // A name with no window prefix is looked up in the main window; a name starting with another
    // window's name and a slash switches to that window and drops the prefix, so
    // "ImageBrowserWindow/按钮_上一张" is looked up as "按钮_上一张".
    const WindowDef* window = &mainWindowDef();
    std::string control = name;
    for (const WindowDef* other :
         {&imageBrowserWindowDef(), &loginWindowDef(), &rivalsWindowDef()}) {
        const std::string prefix = std::string(other->name) + "/";
        // rfind with position 0 only matches at the start, so this is a starts-with test.
        if (name.rfind(prefix, 0) == 0) {
            window = other;
            control = name.substr(prefix.size());
        }
    }
    // def is null when the window has no such control, and isKind then returns false instead of
    // dereferencing it.
    const ControlDef* def = window->find(control);
    auto isKind = [&](ControlKind kind) { return def && def->kind == kind; };
    // Menu items are matched by exact text against each menu's items, so a menu's own name such as
    // "关键词联想" does not count as an item.
    auto isMenuItem = [&] {
        for (const MenuDef& menu : window->menus) {
            for (auto item : menu.items) {
                if (item == control) {
                    return true;
                }
            }
        }
        return false;
    };
    switch (event) {
        // Created and Closed compare the whole name, so a control or prefixed name never passes;
        // RivalsWindow is accepted for neither event.
        case Event::Created:
            return name == mainWindowDef().name || name == imageBrowserWindowDef().name ||
                           name == loginWindowDef().name
                       ? ""
                       : "created, but not a window";
        case Event::Closed:
            return name == imageBrowserWindowDef().name || name == loginWindowDef().name
                       ? ""
                       : "closed, but not a window that closes on its own";
        case Event::Clicked:
            return isKind(ControlKind::Button) || isKind(ControlKind::CheckBox)
                       ? ""
                       : "clicked, but neither a button nor a check box";
        case Event::RightClicked:
        case Event::DoubleClicked:
            return isKind(ControlKind::ListView) ? ""
                                                 : "right or double click, but not a list view";
        case Event::Chosen:
            return isMenuItem() || isKind(ControlKind::ComboBox)
                       ? ""
                       : "chosen, but neither a menu item nor a combo box";
    }
    // Reached only for an Event value none of the cases covers.
    return "unknown event";
}

TEST(ProgramEventTable, EveryBindingNamesSomethingOfItsEventsKind) {
    const EventTable events = BuildEventTable();
    // An empty table would make the loop below pass without checking anything.
    ASSERT_FALSE(events.bindings().empty());
    for (const EventTable::Binding& binding : events.bindings()) {
        EXPECT_EQ(bindingProblem(binding.control, binding.event), "") << binding.control;
        EXPECT_TRUE(binding.handler) << binding.control;
    }
}

// Every main-window menu item needs a Chosen binding, or choosing it would do nothing.
TEST(ProgramEventTable, EveryMenuItemDoesSomething) {
    const EventTable events = BuildEventTable();
    for (const MenuDef& menu : mainWindowDef().menus) {
        for (auto item : menu.items) {
            EXPECT_TRUE(events.bound(item, Event::Chosen)) << item;
        }
    }
    EXPECT_TRUE(events.bound(mainWindowDef().name, Event::Created));
}

// Feeds the checker known good and known bad names, so a bindingProblem that always returned ""
// would fail; the trailing space in "超级列表框_排名 " shows names match exactly.
TEST(ProgramEventTable, TheCheckItselfCatchesWrongBindings) {
    struct Case {
        std::string name;
        Event event;
        bool fine;
    } cases[] = {
        {"获取", Event::Clicked, true},
        {"超级列表框_排名", Event::Clicked, false},  // a list is not a button
        {"获取", Event::Chosen, false},
        {"组合框周期", Event::Chosen, true},
        {"复制标签", Event::Chosen, true},
        {"关键词联想", Event::Chosen, false},  // a menu, not an item
        {"复制标签", Event::Clicked, false},
        {"超级列表框_评价", Event::DoubleClicked, true},
        {"超级列表框_排名 ", Event::RightClicked, false},  // misspelt
        {"ImageBrowserWindow/按钮_上一张", Event::Clicked, true},
        {"ImageBrowserWindow/获取", Event::Clicked, false},  // that window has no such button
        {"ImageBrowserWindow", Event::Created, true},
        {"选择框_下降提醒", Event::Clicked, true},
        {"编辑框_邮箱密码", Event::Clicked, false},  // a secret box takes no clicks
        {"RivalsWindow/超级列表框_上方", Event::RightClicked, true},
        {"RivalsWindow/超级列表框_跟踪", Event::RightClicked, false},
        {"高级选择夹1", Event::Created, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bindingProblem(c.name, c.event).empty(), c.fine) << c.name;
    }
}

}  // namespace
}  // namespace quillet
