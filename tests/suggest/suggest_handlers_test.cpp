// The suggestion handlers on FakeUi against the fake marketplace on loopback.
#include "suggest/handlers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "fake_ui.h"
#include "marketplace.h"
#include "suggest/suggest_fetch.h"
#include "wall_pages.h"

namespace quillet {
namespace {

using Rows = std::vector<std::vector<std::string>>;
// Fixed tail the tests expect after the escaped keyword in every suggestion request target, byte
// for byte and whatever the keyword is.
const std::string kTail = "&_ksTS=1499418900615_2121&callback=jsonp2122&k=1&area=c2c&bucketid=5";

// Each test gets its own HTTPS fake marketplace, an event table with the suggestion handlers
// bound, and a FakeUi that fires those events; ui holds a pointer to events, so events must stay
// declared before ui.
class Suggestions : public ::testing::Test {
protected:
    Suggestions() : ui(&events) { BindSuggestHandlers(events); }

    // Waiting for workers makes lists and messages final before the test reads them; a failed
    // ASSERT here returns only from this helper, and the calling test goes on.
    void search(const std::string& keyword) {
        ui.type(kSuggestKeywordBox, keyword);
        ASSERT_TRUE(ui.click(kSuggestButton));
        ui.waitForWorkers();
    }
    // Every row of the list in order, so a whole list can be compared at once.
    Rows rows(const std::string& list) const {
        Rows out;
        for (int i = 0; i < ui.rowCount(list); ++i) {
            out.push_back(ui.row(list, i));
        }
        return out;
    }

    test::Marketplace market{test::Marketplace::https()};
    EventTable events;
    FakeUi ui;
};

TEST_F(Suggestions, EveryByteOfTheKeywordIsEscapedAndTheTailIsFixed) {
    struct Case {
        std::string keyword, q;
    } cases[] = {
        {"ab", "%61%62"},  // letters are escaped too
        {"手机", "%E6%89%8B%E6%9C%BA"},
        {"  ", "%20%20"},  // spaces alone are a keyword and are searched
        {"a&b=c", "%61%26%62%3D%63"},
    };
    for (const auto& c : cases) {
        // Clearing the log makes the count below cover this search alone.
        market->clearLog();
        search(c.keyword);
        auto sent = market->requests(fake::kSuggest);
        ASSERT_EQ(sent.size(), 1u) << c.keyword;
        EXPECT_EQ(sent[0].method, "GET");
        EXPECT_TRUE(sent[0].tls);
        // Every byte is escaped, ASCII too: "手机" is six UTF-8 bytes and so six escapes, and "&"
        // and "=" in the keyword cannot split the query.
        EXPECT_EQ(sent[0].target, "/sug?code=utf-8&q=" + c.q + kTail);
        EXPECT_EQ(sent[0].query("q"), c.keyword);
        // The object request's defaults and nothing else: no cookie, no body.
        EXPECT_EQ(sent[0].headerNames(),
                  (std::vector<std::string>{"Host", "Accept", "Referer", "Accept-Language",
                                            "User-Agent"}));
        EXPECT_EQ(sent[0].header("Referer"), SuggestAddress(c.keyword));
        EXPECT_EQ(sent[0].header("Accept-Language"), "zh-cn");
        EXPECT_TRUE(sent[0].body.empty());
    }
    // No case here, not even two spaces, may be taken as an empty keyword.
    for (const auto& m : ui.messages()) {
        EXPECT_NE(m.text, "没有输入关键词！");  // the catalog may give keywords without tags
    }
}

TEST_F(Suggestions, AnEmptyKeywordAsksForOneAndLeavesBothListsAlone) {
    // Rows put in first show that an empty keyword clears neither list.
    ui.ListAddRow(kSuggestionList, std::nullopt, std::string("1"));
    ui.ListAddRow(kHotTagList, std::nullopt, std::string("1"));
    search("");
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "没有输入关键词！");
    EXPECT_EQ(ui.messages()[0].caption, "友情提示");
    EXPECT_EQ(ui.messages()[0].buttons, 0);
    EXPECT_EQ(ui.rowCount(kSuggestionList), 1);
    EXPECT_EQ(ui.rowCount(kHotTagList), 1);
    EXPECT_TRUE(market->requests(fake::kSuggest).empty());
}

TEST_F(Suggestions, TheMarketplacesAnswerFillsBothLists) {
    // Words with counts, then tag groups of (title, hot) pairs; the groups are flattened in order,
    // so "学生 党" in the second group becomes row 3, and a hot tag is shown as 热搜, any other as 一般.
    market->setSuggestions("手机壳", {{{"手机壳", "1234"}, {"手机壳女", "567"}},
                                      {{{"碎花", false}, {"ins风", true}}, {{"学生 党", false}}},
                                      true});
    search("手机壳");
    // Each row is its 1-based number, the word and its count.
    EXPECT_EQ(rows(kSuggestionList), (Rows{{"1", "手机壳", "1234"}, {"2", "手机壳女", "567"}}));
    EXPECT_EQ(rows(kHotTagList),
              (Rows{{"1", "一般", "碎花"}, {"2", "热搜", "ins风"}, {"3", "一般", "学生 党"}}));
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_GE(ui.pendingEventCalls(), 3 * 2);  // the cutting lets the window breathe
}

TEST_F(Suggestions, AnAnswerWithoutTagsSaysSoFromTheWorkerAndKeepsTheWords) {
    ui.ListAddRow(kHotTagList, std::nullopt, std::string("old"));
    // A raw JSONP body with words but no tag part.
    market.answerWith(fake::kSuggest, R"(jsonp2122({"result":[["连衣裙","88"]]}))");
    search("连衣裙");
    EXPECT_EQ(rows(kSuggestionList), (Rows{{"1", "连衣裙", "88"}}));
    // The old tag row is removed even though there are no new tags.
    EXPECT_EQ(ui.rowCount(kHotTagList), 0);
    auto messages = ui.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "无热门标签");
    EXPECT_EQ(messages[0].caption, "信息：");
    EXPECT_TRUE(messages[0].fromWorker);  // only the worker waits for it
}

TEST_F(Suggestions, NoAnswerEmptiesBothListsAndSaysThereAreNoTags) {
    // The first search must leave one tag row, so the emptying below is seen; it adds no message
    // because it has tags.
    market->setSuggestions("a", {{{"a1", "1"}}, {{{"t", true}}}, true});
    search("a");
    ASSERT_EQ(ui.rowCount(kHotTagList), 1);
    fake::Fault drop;
    drop.kind = fake::Fault::Kind::DropConnection;
    market->setFault(fake::kSuggest, drop);
    // The same keyword, now over a dropped connection.
    search("a");
    EXPECT_EQ(ui.rowCount(kSuggestionList), 0);
    EXPECT_EQ(ui.rowCount(kHotTagList), 0);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "无热门标签");
}

TEST_F(Suggestions, ASecondSearchReplacesBothLists) {
    market->setSuggestions(
        "first", {{{"f1", "3"}, {"f2", "2"}, {"f3", "1"}}, {{{"a", false}, {"b", true}}}, true});
    market->setSuggestions("second", {{{"s1", "5"}}, {{{"c", true}}}, true});
    search("first");
    search("second");
    // Rows are replaced, not appended, and numbering starts again at 1.
    EXPECT_EQ(rows(kSuggestionList), (Rows{{"1", "s1", "5"}}));
    EXPECT_EQ(rows(kHotTagList), (Rows{{"1", "热搜", "c"}}));
}

// Holds the first hot-tag row of one job until the test lets it go.
class GatedUi : public FakeUi {
public:
    using FakeUi::FakeUi;
    using FakeUi::ListAddRow;
    int ListAddRow(const std::string& list, std::optional<int> position,
                   std::optional<std::string> text) override {
        // exchange makes only the first hot-tag row of any worker block, even when two workers
        // race for it; every later call passes straight through.
        if (list == kHotTagList && armed_.exchange(false)) {
            std::unique_lock lock(mutex_);
            held_ = true;
            wake_.notify_all();
            // held_ is set before waiting so that waitUntilHeld can return while this worker is
            // still blocked.
            wake_.wait(lock, [&] { return released_; });
        }
        return FakeUi::ListAddRow(list, position, text);
    }
    void waitUntilHeld() {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return held_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        wake_.notify_all();
    }

private:
    // Whether the next hot-tag row is the one to hold.
    std::atomic<bool> armed_{true};
    std::mutex mutex_;
    std::condition_variable wake_;
    // held_ and released_ are guarded by mutex_ and signalled through wake_.
    bool held_ = false;
    bool released_ = false;
};

TEST_F(Suggestions, ARunningTagJobNeverMixesItsRowsIntoANewerSearchsList) {
    GatedUi gated;
    SuggestState state;
    // Both jobs share one SuggestState, so the second answer is stored while the first job is
    // still running on the first answer.
    auto job = [&state](Ui& worker) { HotTagJob(worker, state); };
    state.storeAnswer(R"({"magic":[[{"title":"a1"},{"title":"a2"},{"title":"a3"}]]})");
    gated.StartWorker(job);
    gated.waitUntilHeld();  // the first job is inside its first row

    state.storeAnswer(R"({"magic":[[{"title":"b1"}]]})");
    gated.StartWorker(job);
    // Give the second job every chance to run ahead before the first goes on.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    gated.release();
    gated.waitForWorkers();

    // Only b1 remains and is numbered 1: none of a1 to a3 survive, and no row comes from the first
    // job.
    ASSERT_EQ(gated.rowCount(kHotTagList), 1);
    EXPECT_EQ(gated.row(kHotTagList, 0), (std::vector<std::string>{"1", "一般", "b1"}));
    EXPECT_TRUE(gated.messages().empty());
}

// A login or verification page in place of the answer (status 200) is said once, by the search
// in its own caption; the hot-tag job, reading the same page, does not claim there are no tags.
// An answer that only names a login is an answer.
TEST_F(Suggestions, AWallPageIsSaidOnceByTheSearchAndNotAsNoTags) {
    std::vector<test::WallPage> answers = test::wallPages();
    // Two answers that are not wall pages: a normal answer whose word is a login, and an empty
    // body.
    answers.push_back({"answer that names a login", R"(jsonp2122({"result":[["登录","88"]]}))",
                       "text/javascript;charset=UTF-8", LoginWall::None});
    answers.push_back({"failed request", "", "text/html", LoginWall::None});
    for (const test::WallPage& answer : answers) {
        SCOPED_TRACE(answer.name);
        // Old rows each round show that every answer clears the tag list.
        ui.ListAddRow(kSuggestionList, std::nullopt, std::string("old"));
        ui.ListAddRow(kHotTagList, std::nullopt, std::string("old"));
        // Counting beforehand lets each round expect exactly one new message.
        const auto before = ui.messages().size();
        market.answerWith(fake::kSuggest, answer.body, answer.contentType);
        search("墙");

        EXPECT_EQ(ui.rowCount(kHotTagList), 0);
        const auto messages = ui.messages();
        ASSERT_EQ(messages.size(), before + 1);
        // A wall page empties the suggestion list too and is reported by the search on the UI
        // thread; any other answer gives only the no-tags message, and its suggestion rows are not
        // checked.
        if (answer.wall != LoginWall::None) {
            EXPECT_EQ(ui.rowCount(kSuggestionList), 0);
            EXPECT_EQ(messages.back().text, answer.message());
            EXPECT_EQ(messages.back().caption, "友情提示");
            EXPECT_EQ(messages.back().buttons, 0);
            EXPECT_FALSE(messages.back().fromWorker);
        } else {
            EXPECT_EQ(messages.back().text, "无热门标签");
        }
    }
}

}  // namespace
}  // namespace quillet
