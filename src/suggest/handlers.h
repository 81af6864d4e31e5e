#pragma once
// The keyword suggestion tab: the search (按钮搜索) fills the suggestion list and starts the
// hot-tag worker, which fills the hot-tag list from the same answer; the two lists' pop-up menus
// copy a cell.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "net/login_wall.h"
#include "ui/event_table.h"
#include "ui/ui.h"

namespace quillet {

inline constexpr const char* kSuggestKeywordBox = "编辑框1";
inline constexpr const char* kSuggestButton = "按钮搜索";
inline constexpr const char* kSuggestionList = "超级列表框关键词1";
inline constexpr const char* kHotTagList = "超级列表框1";
inline constexpr const char* kSuggestMenu = "关键词联想";
inline constexpr const char* kCopyWordItem = "复制关键词";
inline constexpr const char* kCopyTagItem = "复制标签";

// The feature's state, shared by its bound handlers and the hot-tag jobs they start. A search
// replaces the answer while an earlier hot-tag job may still be reading it, so every reader
// takes a copy.
class SuggestState {
public:
    struct Answer {
        std::string text;
        std::uint64_t search = 0;          // counts the searches of the run; 0 before the first
        LoginWall wall = LoginWall::None;  // what came in place of the answer, if anything
    };
    Answer answer() const;
    // Replaces the answer, as a finished request does; returns its search number.
    std::uint64_t storeAnswer(std::string text, LoginWall wall = LoginWall::None);
    bool isLatest(std::uint64_t search) const;

    // Held by the hot-tag job that fills the list, so that the rows of two jobs never mix.
    std::mutex& hotTagList() { return hotTagList_; }

private:
    mutable std::mutex mutex_;  // guards answer_
    Answer answer_;
    std::mutex hotTagList_;
};

// The click of 按钮搜索.
void KeywordSearch(Ui& ui, const std::shared_ptr<SuggestState>& state);
// The worker the search starts: fills the hot-tag list from the answer of the moment it starts.
void HotTagJob(Ui& ui, SuggestState& state);

// Binds the search and the two lists' menus, all sharing one state.
void BindSuggestHandlers(EventTable& events);

}  // namespace quillet
