// Answers written by hand, shaped as the suggestion endpoint writes them, cut into rows.
#include "suggest/suggest_rows.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

using Words = std::vector<SuggestionRow>;
using Tags = std::vector<HotTagRow>;

// Each case feeds one hand-written answer to SuggestionRows, HasHotTags and HotTagRows and lists
// what all three must return. In the last case, ["solo"] yields a row of two empty cells, while
// ["a","b","7"] yields "a" and "7", its first and last cells.
TEST(SuggestRows, AnswersAreCutByTheirMarkersAlone) {
    // `what` names the case in failure output; `hasTags` is the expected HasHotTags result;
    // `words` and `tags` are the expected rows in order, with each tag row being a kind label
    // ("一般" or "热搜") followed by its text.
    struct Case {
        const char* what;
        std::string answer;
        Words words;
        bool hasTags;
        Tags tags;
    } cases[] = {
        {"the endpoint's own shape",
         R"(jsonp2122({"result":[["手机壳","1234"],["手机壳女","567"]],)"
         R"("magic":[{"data":[[{"title":"碎花"},{"title":"ins风","type":"hot"}]]}]}))",
         {{"手机壳", "1234"}, {"手机壳女", "567"}},
         true,
         {{"一般", "碎花"}, {"热搜", "ins风"}}},
        {"no word list, no tag member", R"(jsonp2122({"result":[]}))", {}, false, {}},
        {"a type member other than hot",
         R"({"result":[["x","9"]],"magic":[{"data":[[{"title":"x","type":"normal"}]]}]})",
         {{"x", "9"}},
         true,
         {{"一般", "x"}}},
        {"hot inside the tag text and no type member",
         R"({"result":[],"magic":[{"data":[[{"title":"hotdog"},{"title":"b","type":"hot"}]]}]})",
         {},
         true,
         {{"热搜", ""}, {"热搜", "b"}}},
        {"blank segments, ASCII or full-width, are skipped",
         "{\"result\":[[\"x\",\"9\"],[\"   \"],[\"\xE3\x80\x80\"],[\"y\",\"8\"]],"
         "\"magic\":[{\"data\":[[{\"title\":   },{\"title\":\"t\"}]]}]}",
         {{"x", "9"}, {"y", "8"}},
         true,
         {{"一般", "t"}}},
        {"markers in any letter case, the tag member only in small letters",
         R"({"result":[],"magic":[{"data":[[{"TITLE":"Abc"},{"Title":"hot","TYPE":"HOT"}]]}]})",
         {},
         true,
         {{"一般", "Abc"}, {"热搜", ""}}},
        {"the tag member in capitals is no tag member",
         R"({"result":[],"MAGIC":[{"data":[[{"title":"a"}]]}]})",
         {},
         false,
         {{"一般", "a"}}},
        {"tags before the tag member count too",
         R"({"x":{"title":"early"},"result":[],"magic":[]})",
         {},
         true,
         {{"一般", "early"}}},
        {"a pair without its separators keeps its row with empty cells",
         R"({"result":[["solo"],["a","b","7"]]})",
         {{"", ""}, {"a", "7"}},
         false,
         {}},
    };
    for (const auto& c : cases) {
        // Labels any failing expectation below with the case's description, so a failure names the
        // answer that caused it.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SuggestionRows(c.answer), c.words);
        EXPECT_EQ(HasHotTags(c.answer), c.hasTags);
        EXPECT_EQ(HotTagRows(c.answer), c.tags);
    }
}

// The callback given to SuggestionRows is counted. The answer holds two pair rows, and the test
// asks for at least six calls in all.
TEST(SuggestRows, TheWindowGetsToBreatheBetweenSegments) {
    int calls = 0;
    SuggestionRows(R"({"result":[["a","1"],["b","2"]]})", [&] { ++calls; });
    EXPECT_GE(calls, 2 * 3);
}

}  // namespace
}  // namespace quillet
