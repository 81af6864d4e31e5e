/*
 * Turns one answer of the suggestion endpoint into table rows by cutting its text at fixed quote,
 * bracket and brace markers rather than by parsing it. Suggestion rows come from each segment
 * between [" and "], and hot-tag rows from each segment between "title": and the next closing
 * brace. Both cuts pass processPendingEvents on to CollectBetween.
 */
#include "suggest/suggest_rows.h"

#include "text/coding.h"
#include "text/text_between.h"
#include "text/text_util.h"

namespace quillet {

std::vector<SuggestionRow> SuggestionRows(std::string_view answer,
                                          const std::function<void()>& processPendingEvents) {
    std::vector<SuggestionRow> rows;
    for (const std::string& segment : CollectBetween(answer, "[\"", "\"]", processPendingEvents)) {
        // The volume is whatever follows the last ," in the segment, so a segment without that
        // marker gets an empty volume.
        rows.push_back({TextLeftOf(segment, "\","), textAfterLast(segment, ",\"")});
    }
    return rows;
}

bool HasHotTags(std::string_view answer) {
    return findText(answer, "\"magic\":") != kNotFound;
}

std::vector<HotTagRow> HotTagRows(std::string_view answer,
                                  const std::function<void()>& processPendingEvents) {
    std::vector<HotTagRow> rows;
    for (const std::string& segment :
         CollectBetween(answer, "\"title\":", "}", processPendingEvents)) {
        // "hot" anywhere marks the tag, also inside the tag text itself.
        if (findText(segment, "hot") != kNotFound) {
            rows.push_back({"热搜", TextBetween(segment, "\"", "\",\"type\"")});
        } else {
            rows.push_back({"一般", TextBetween(segment, "\"", "\"")});
        }
    }
    return rows;
}

}  // namespace quillet
