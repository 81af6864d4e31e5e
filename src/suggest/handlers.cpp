#include "suggest/handlers.h"

#include <optional>
#include <vector>

#include "suggest/suggest_fetch.h"
#include "suggest/suggest_rows.h"
#include "ui/list_menus.h"
#include "ui/login_notice.h"

namespace quillet {

namespace {

std::function<void()> pendingEvents(Ui& ui) {
    return [&ui] { ui.ProcessPendingEvents(); };
}

}  // namespace

SuggestState::Answer SuggestState::answer() const {
    std::lock_guard lock(mutex_);
    return answer_;
}

std::uint64_t SuggestState::storeAnswer(std::string text, LoginWall wall) {
    std::lock_guard lock(mutex_);
    answer_.text = std::move(text);
    answer_.wall = wall;
    return ++answer_.search;
}

bool SuggestState::isLatest(std::uint64_t search) const {
    std::lock_guard lock(mutex_);
    return answer_.search == search;
}

void KeywordSearch(Ui& ui, const std::shared_ptr<SuggestState>& state) {
    const std::string keyword = ui.GetControlText(kSuggestKeywordBox);
    if (keyword.empty()) {
        ui.ShowMessage("没有输入关键词！", 0, "友情提示");
        return;
    }
    ui.ListClear(kSuggestionList);

    LoginWall wall = LoginWall::None;
    const std::string answer = FetchSuggestionAnswer(keyword, &wall);
    state->storeAnswer(answer, wall);
    // The worker keeps the state alive for as long as it runs.
    ui.StartWorker([state](Ui& worker) { HotTagJob(worker, *state); });

    const std::vector<SuggestionRow> rows = SuggestionRows(answer, pendingEvents(ui));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        int row = ui.ListAddRow(kSuggestionList, std::nullopt, std::to_string(i + 1));
        ui.ListSetCell(kSuggestionList, row, 1, rows[i].word);
        ui.ListSetCell(kSuggestionList, row, 2, rows[i].volume);
    }
    // Told here, once for both lists; the hot-tag job stays silent about the same answer.
    if (wall != LoginWall::None) {
        TellLoginWall(ui, wall, 0, "友情提示");
    }
}

void HotTagJob(Ui& ui, SuggestState& state) {
    const SuggestState::Answer answer = state.answer();
    bool hasTags = false;
    {
        std::lock_guard fill(state.hotTagList());
        // Once a newer search has stored its answer, its own job fills the list; this one
        // leaves it alone.
        if (!state.isLatest(answer.search)) {
            return;
        }
        ui.ListClear(kHotTagList);
        hasTags = HasHotTags(answer.text);
        if (hasTags) {
            const std::vector<HotTagRow> rows = HotTagRows(answer.text, pendingEvents(ui));
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if (!state.isLatest(answer.search)) {
                    return;
                }
                int row = ui.ListAddRow(kHotTagList, std::nullopt, std::to_string(i + 1));
                ui.ListSetCell(kHotTagList, row, 1, rows[i].kind);
                ui.ListSetCell(kHotTagList, row, 2, rows[i].name);
            }
        }
    }
    // Outside the lock: the box waits for the user, and only this worker waits with it. A login
    // or verification page has no tags either, but saying so would pass it off as an answer.
    if (!hasTags && answer.wall == LoginWall::None) {
        ui.ShowMessage("无热门标签");
    }
}

void BindSuggestHandlers(EventTable& events) {
    auto state = std::make_shared<SuggestState>();
    events.bind(kSuggestButton, Event::Clicked, [state](Ui& ui) { KeywordSearch(ui, state); });

    // One menu serves both lists: each right click shows only the list's own copy item.
    events.bind(kSuggestionList, Event::RightClicked, [](Ui& ui) {
        ui.SetMenuItemVisible(kCopyTagItem, false);
        ui.SetMenuItemVisible(kCopyWordItem, true);
        ui.PopUpMenu(kSuggestMenu);
    });
    events.bind(kHotTagList, Event::RightClicked, [](Ui& ui) {
        ui.SetMenuItemVisible(kCopyWordItem, false);
        ui.SetMenuItemVisible(kCopyTagItem, true);
        ui.PopUpMenu(kSuggestMenu);
    });
    events.bind(kCopyWordItem, Event::Chosen,
                CopySelectedCellRoutine(kSuggestionList, 1, "已经复制！"));
    events.bind(kCopyTagItem, Event::Chosen, CopySelectedCellRoutine(kHotTagList, 2, "已经复制！"));
}

}  // namespace quillet
