/*
 * Binds the review list's right-click menu and its copy item with the shared list routines.
 */
#include "app/context_menus.h"

#include "ui/list_menus.h"

namespace quillet {

void BindContextMenus(EventTable& events) {
    events.bind("超级列表框_评价", Event::RightClicked, PopUpMenuRoutine("复制评价"));
    events.bind("评价复制", Event::Chosen,
                CopySelectedCellRoutine("超级列表框_评价", 1, "复制成功"));
}

}  // namespace quillet
