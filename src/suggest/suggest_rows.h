#pragma once
// What one answer of the suggestion endpoint gives: the suggested words with their search volume
// and the keyword's hot tags. Plain functions over the answer text, kept apart from the fetching
// so that they can be checked on tables of answers.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

struct SuggestionRow {
    std::string word;
    std::string volume;  // exactly as the answer writes it
    bool operator==(const SuggestionRow&) const = default;
};
struct HotTagRow {
    std::string kind;  // "热搜" or "一般"
    std::string name;
    bool operator==(const HotTagRow&) const = default;
};

// The suggestion rows of an answer, in answer order. processPendingEvents runs between the
// segments (the UI's stop check inside jobs).
std::vector<SuggestionRow> SuggestionRows(std::string_view answer,
                                          const std::function<void()>& processPendingEvents = {});
// True when the answer carries a tag member at all.
bool HasHotTags(std::string_view answer);
// The hot-tag rows of an answer, searched over the whole answer.
std::vector<HotTagRow> HotTagRows(std::string_view answer,
                                  const std::function<void()>& processPendingEvents = {});

}  // namespace quillet
