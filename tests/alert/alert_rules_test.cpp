// What counts as a change: a table over pairs of checks, each row giving the two complete checks
// (or the last three of any outcome), the settings and what was raised already, and the alerts
// that must come out.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "alert/alert_rules.h"

namespace quillet {
namespace {

// Every check and expected alert uses this pair, and each alert text starts with kPrefix, so Want
// holds only the text after it.
const RankPair kPair{"连衣裙", "520000000101", RankKind::Organic};
const std::string kPrefix = "连衣裙 · 520000000101 ";
// The two ids differ so Expect can tell which check an alert is tied to. A Failing alert goes to
// the last check (43), and every other kind goes to the newest complete check (41).
constexpr std::int64_t kNewestId = 41;
constexpr std::int64_t kLastId = 43;

// Title and shop are built from the id, so an item "x" is named "标题x（店x）" in overtaken texts.
KeptResult Kept(int rank, const std::string& id) {
    return {rank, id, "标题" + id, "店" + id, "9.90", "100+"};
}

// Results kept at these ranks, item IDs "r<rank>" unless given.
std::vector<KeptResult> KeptAt(int from, int to) {
    // Ranks run inclusive, so KeptAt(1, 11) gives eleven results, r1 to r11.
    std::vector<KeptResult> kept;
    for (int rank = from; rank <= to; ++rank) {
        // Appended: GCC 12 gives a false -Wrestrict at -O3 for "r" + std::to_string(…).
        std::string id = "r";
        id += std::to_string(rank);
        kept.push_back(Kept(rank, id));
    }
    return kept;
}

// pagesRead assumes 44 results a page: rank 12 gives (11 / 44) + 1 = 1, and rank 45 gives (44 /
// 44) + 1 = 2.
CheckRecord Found(int rank, std::vector<KeptResult> kept = {}) {
    CheckRecord check;
    check.pair = kPair;
    check.outcome = CheckOutcome::Found;
    check.rank = rank;
    check.pagesRead = (rank - 1) / 44 + 1;
    check.kept = std::move(kept);
    return check;
}

// The kind parameter lets a paid pair be tested, whose lost text reads "未进前400" where an organic
// one reads "未进前200".
CheckRecord NotFound(RankKind kind = RankKind::Organic) {
    CheckRecord check;
    check.pair = kPair;
    check.pair.kind = kind;
    check.outcome = CheckOutcome::NotFound;
    check.pagesRead = 5;
    return check;
}

// Zero pages read makes the outcome Failed and anything more makes it Incomplete. Unfinished(0, 5)
// reads "5页全部读取失败", while Unfinished(3, 2) reads "2页读取失败，已读3页".
CheckRecord Unfinished(int read, int failed) {
    CheckRecord check;
    check.pair = kPair;
    check.outcome = read == 0 ? CheckOutcome::Failed : CheckOutcome::Incomplete;
    check.pagesRead = read;
    check.pagesFailed = failed;
    return check;
}

// A captureless lambda converts to the function pointer and is applied to default settings, so
// each case changes only what it names.
AlertSettings With(void (*change)(AlertSettings&)) {
    AlertSettings settings;
    change(settings);
    return settings;
}

struct Want {
    AlertKind kind;
    std::string text;  // after the "<keyword> · <item> " prefix
};

// before and now are the previous and newest complete checks. today lists the kinds already raised
// for the pair today, and judged lists the kinds already raised by the check being judged. last
// holds recent checks of any outcome, newest first: the Failing text quotes its first element.
struct Case {
    const char* name;
    std::optional<CheckRecord> before;
    std::optional<CheckRecord> now;
    std::vector<Want> want;
    AlertSettings settings = {};
    std::vector<AlertKind> today = {};
    std::vector<AlertKind> judged = {};
    std::vector<CheckRecord> last = {};
};

// Alerts must come out in the wanted order, because they are compared index by index. Kinds are
// compared through AlertKindWord.
void Expect(const Case& c) {
    SCOPED_TRACE(c.name);
    AlertInput input;
    input.pair = kPair;
    input.previousComplete = c.before;
    input.newestComplete = c.now;
    input.newestCompleteId = kNewestId;
    input.lastChecks = c.last;
    input.lastCheckId = kLastId;
    input.raisedToday = c.today;
    input.raisedByJudgedCheck = c.judged;
    const std::vector<RaisedAlert> got = AlertsOf(input, c.settings);
    // ASSERT stops the case before the loop could index past the end of a shorter result.
    ASSERT_EQ(got.size(), c.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(AlertKindWord(got[i].kind), AlertKindWord(c.want[i].kind));
        EXPECT_EQ(got[i].text, kPrefix + c.want[i].text);
        EXPECT_EQ(got[i].pair, kPair);
        EXPECT_EQ(got[i].checkId, got[i].kind == AlertKind::Failing ? kLastId : kNewestId);
    }
}

// These cases pin the default drop threshold at five places: ↓5 raises and ↓4 does not. A
// threshold of 8 silences ↓7. Leaving or entering the first ten counts at the 10/11 boundary in
// both directions, but any other rise raises nothing. When several alerts come out, Drop comes
// before Top10 and Top10 before Lost.
TEST(AlertRules, RankMovesBetweenTwoCompleteChecks) {
    const Case cases[] = {
        {"a fall by the threshold",
         Found(12),
         Found(17),
         {{AlertKind::Drop, "排名下降：第12名 → 第17名（↓5）"}}},
        {"a fall past it",
         Found(12),
         Found(19),
         {{AlertKind::Drop, "排名下降：第12名 → 第19名（↓7）"}}},
        {"a fall short of it", Found(12), Found(16), {}},
        {"a threshold set higher", Found(12), Found(19), {}, With([](AlertSettings& s) {
             s.dropPlaces = 8;
         })},
        {"a threshold of one",
         Found(30),
         Found(31),
         {{AlertKind::Drop, "排名下降：第30名 → 第31名（↓1）"}},
         With([](AlertSettings& s) { s.dropPlaces = 1; })},
        {"no move", Found(30), Found(30), {}},
        {"a rise", Found(19), Found(12), {}},
        {"out of the first ten, a drop too",
         Found(9),
         Found(14),
         {{AlertKind::Drop, "排名下降：第9名 → 第14名（↓5）"},
          {AlertKind::Top10, "跌出前十：第9名 → 第14名"}}},
        {"out of the first ten by one place",
         Found(10),
         Found(11),
         {{AlertKind::Top10, "跌出前十：第10名 → 第11名"}}},
        {"into the first ten: a rise that counts",
         Found(13),
         Found(8),
         {{AlertKind::Top10, "进入前十：第13名 → 第8名"}}},
        {"into the first ten by one place",
         Found(11),
         Found(10),
         {{AlertKind::Top10, "进入前十：第11名 → 第10名"}}},
        {"within the first ten",
         Found(2),
         Found(9),
         {{AlertKind::Drop, "排名下降：第2名 → 第9名（↓7）"}}},
        {"lost", Found(23), NotFound(), {{AlertKind::Lost, "搜索不到了（上次第23名）"}}},
        {"lost from the first ten",
         Found(9),
         NotFound(),
         {{AlertKind::Top10, "跌出前十：第9名 → 未进前200"},
          {AlertKind::Lost, "搜索不到了（上次第9名）"}}},
        {"back into the first ten from nowhere",
         NotFound(),
         Found(8),
         {{AlertKind::Top10, "进入前十：未进前200 → 第8名"}}},
        {"back, outside the first ten", NotFound(), Found(50), {}},
        {"not found twice", NotFound(), NotFound(), {}},
        {"a paid pair reads 400 deep",
         Found(3),
         NotFound(RankKind::Paid),
         {{AlertKind::Top10, "跌出前十：第3名 → 未进前400"},
          {AlertKind::Lost, "搜索不到了（上次第3名）"}}},
        {"a first complete check compares with nothing", std::nullopt, Found(90), {}},
        {"no complete check at all", std::nullopt, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        Expect(c);
    }
}

// A kind that is switched off or already raised is dropped on its own, and the other kinds still
// come out. A kind raised by the judged check on an earlier day stays quiet even when nothing was
// raised today.
TEST(AlertRules, KindsSwitchedOffOrRaisedAlreadyStayQuiet) {
    const Case cases[] = {
        {"drop off",
         Found(9),
         Found(14),
         {{AlertKind::Top10, "跌出前十：第9名 → 第14名"}},
         With([](AlertSettings& s) { s.drop = false; })},
        {"top10 off",
         Found(9),
         Found(14),
         {{AlertKind::Drop, "排名下降：第9名 → 第14名（↓5）"}},
         With([](AlertSettings& s) { s.top10 = false; })},
        {"lost off", Found(23), NotFound(), {}, With([](AlertSettings& s) { s.lost = false; })},
        {"drop raised today already",
         Found(9),
         Found(14),
         {{AlertKind::Top10, "跌出前十：第9名 → 第14名"}},
         {},
         {AlertKind::Drop}},
        {"every kind raised today",
         Found(9),
         NotFound(),
         {},
         {},
         {AlertKind::Lost, AlertKind::Top10}},
        {"another kind raised today",
         Found(23),
         NotFound(),
         {{AlertKind::Lost, "搜索不到了（上次第23名）"}},
         {},
         {AlertKind::Drop}},
        {"raised by this check on an earlier day",
         Found(12),
         Found(19),
         {},
         {},
         {},
         {AlertKind::Drop}},
    };
    for (const Case& c : cases) {
        Expect(c);
    }
}

// A newcomer is an item kept above the pair now that was not kept above it before.
TEST(AlertRules, OvertakenNamesTheNewcomersDirectlyAbove) {
    // Before: the item 12th, ranks 2..11 above it. Now 13th with ranks 3..12 above.
    std::vector<KeptResult> before = KeptAt(1, 11);
    // Here x and y are the newcomers; every other id was above the item before as well.
    std::vector<KeptResult> now = KeptAt(1, 12);
    now[4] = Kept(5, "x");    // new at 5
    now[11] = Kept(12, "y");  // new at 12, directly above
    // With z at 7 and w at 9 there are four newcomers. Only the first three in rank order are
    // named, x, z and w, but the count says 4.
    std::vector<KeptResult> many = now;
    many[6] = Kept(7, "z");
    many[8] = Kept(9, "w");
    std::vector<KeptResult> bare = now;
    // With no title, the item ID stands in for it. Newline and tab in a title become spaces, and
    // an empty shop adds no bracket.
    bare[4] = {5, "520000000999", "", "", "", ""};
    bare[11] = {12, "y", "换\n行\t标题", "", "", ""};

    // The item 5th before, with page 1's first ten around it; an item below it then is above it
    // now.
    std::vector<KeptResult> topBefore = KeptAt(1, 4);
    // Rank 5 is left out because the item holds it.
    for (const KeptResult& r : KeptAt(6, 11)) {
        topBefore.push_back(r);
    }
    std::vector<KeptResult> topNow = KeptAt(1, 5);
    // r7 was kept below the item before and is above it now, so it counts as a newcomer. r4 was
    // above before, so it does not.
    topNow[3] = Kept(4, "r7");  // r7 ranked below the item before
    topNow[4] = Kept(5, "r4");

    // Far down the pages: page 1's first ten, then the ten directly above the item. A newcomer
    // on page 1 is not directly above the item; one that was kept above it before, on page 1,
    // is no newcomer.
    std::vector<KeptResult> deepBefore = KeptAt(1, 10);
    // The ten kept directly above the item at rank 40 are ranks 30 to 39.
    for (const KeptResult& r : KeptAt(30, 39)) {
        deepBefore.push_back(r);
    }
    std::vector<KeptResult> deepNow = KeptAt(1, 10);
    deepNow[1] = Kept(2, "page1-new");
    // Ranks 35 to 44 hold r30 to r39, which were above the item before, so none of them is new.
    for (int rank = 35; rank <= 44; ++rank) {
        std::string id = "r";
        id += std::to_string(rank - 5);
        deepNow.push_back(Kept(rank, id));
    }
    // A newcomer would have to be among the ten directly above the item at 45. Only ranks 35 to 44
    // qualify, so page1-new at rank 2 does not count. r3 at 44 was kept above before, so no
    // Overtaken alert comes out and only the drop does.
    deepNow.back() = Kept(44, "r3");  // was on page 1, above the item before

    // A newcomer raises an alert even at an unchanged rank. A rise, an empty kept list on either
    // side, or a check before that found nothing raises none.
    const Case cases[] = {
        {"two newcomers",
         Found(12, before),
         Found(13, now),
         {{AlertKind::Overtaken, "被超过：标题x（店x）、标题y（店y）等2个商品"}}},
        {"same rank, a newcomer all the same",
         Found(13, before),
         Found(13, now),
         {{AlertKind::Overtaken, "被超过：标题x（店x）、标题y（店y）等2个商品"}}},
        {"four newcomers, three named",
         Found(12, before),
         Found(13, many),
         {{AlertKind::Overtaken, "被超过：标题x（店x）、标题z（店z）、标题w（店w）等4个商品"}}},
        {"no title, no shop, a line break",
         Found(12, before),
         Found(13, bare),
         {{AlertKind::Overtaken, "被超过：520000000999、换 行 标题等2个商品"}}},
        {"an item from below",
         Found(5, topBefore),
         Found(6, topNow),
         {{AlertKind::Overtaken, "被超过：标题r7（店r7）等1个商品"}}},
        {"deep down the pages",
         Found(40, deepBefore),
         Found(45, deepNow),
         {{AlertKind::Drop, "排名下降：第40名 → 第45名（↓5）"}}},
        {"a rise raises nothing", Found(13, before), Found(12, now), {}},
        {"the same results above", Found(12, before), Found(12, before), {}},
        {"a check before that kept nothing", Found(12), Found(13, now), {}},
        {"nothing kept now", Found(12, before), Found(13), {}},
        {"not found before", NotFound(), Found(13, now), {}},
        {"switched off", Found(12, before), Found(13, now), {}, With([](AlertSettings& s) {
             s.overtaken = false;
         })},
        {"raised today", Found(12, before), Found(13, now), {}, {}, {AlertKind::Overtaken}},
    };
    for (const Case& c : cases) {
        Expect(c);
    }
}

// Only the three newest checks matter, and all must be unfinished. A complete one among them, even
// NotFound, prevents the alert. The text quotes the newest, which is the first element. A Failing
// alert comes after any alert judged on the complete checks.
TEST(AlertRules, ThreeUnfinishedChecksInARowAreFailing) {
    const Case cases[] = {
        {"incomplete, failed, incomplete",
         std::nullopt,
         std::nullopt,
         {{AlertKind::Failing, "连续3次检查未完成（最近：2页读取失败，已读3页）"}},
         {},
         {},
         {},
         {Unfinished(3, 2), Unfinished(0, 5), Unfinished(1, 1)}},
        {"the newest failed outright",
         std::nullopt,
         std::nullopt,
         {{AlertKind::Failing, "连续3次检查未完成（最近：5页全部读取失败）"}},
         {},
         {},
         {},
         {Unfinished(0, 5), Unfinished(1, 1), Unfinished(1, 1)}},
        {"beside a drop judged on the complete checks",
         Found(12),
         Found(19),
         {{AlertKind::Drop, "排名下降：第12名 → 第19名（↓7）"},
          {AlertKind::Failing, "连续3次检查未完成（最近：1页读取失败，已读4页）"}},
         {},
         {},
         {},
         {Unfinished(4, 1), Unfinished(4, 1), Unfinished(4, 1)}},
        {"only two",
         std::nullopt,
         std::nullopt,
         {},
         {},
         {},
         {},
         {Unfinished(3, 2), Unfinished(0, 5)}},
        {"a complete one among them",
         std::nullopt,
         std::nullopt,
         {},
         {},
         {},
         {},
         {Unfinished(3, 2), NotFound(), Unfinished(0, 5)}},
        {"the fourth back does not matter",
         std::nullopt,
         std::nullopt,
         {{AlertKind::Failing, "连续3次检查未完成（最近：2页读取失败，已读3页）"}},
         {},
         {},
         {},
         {Unfinished(3, 2), Unfinished(3, 2), Unfinished(3, 2), Found(4)}},
        {"switched off",
         std::nullopt,
         std::nullopt,
         {},
         With([](AlertSettings& s) { s.failing = false; }),
         {},
         {},
         {Unfinished(3, 2), Unfinished(3, 2), Unfinished(3, 2)}},
        {"raised by the same newest check",
         std::nullopt,
         std::nullopt,
         {},
         {},
         {},
         {AlertKind::Failing},
         {Unfinished(3, 2), Unfinished(3, 2), Unfinished(3, 2)}},
    };
    for (const Case& c : cases) {
        Expect(c);
    }
}

// Each word reads back as its kind, channel or state. Words are case-sensitive, so "Drop" is
// rejected. The empty word and an unknown channel word are rejected too.
TEST(AlertRules, WordsAndNamesGoBothWays) {
    for (AlertKind kind : {AlertKind::Drop, AlertKind::Top10, AlertKind::Lost, AlertKind::Overtaken,
                           AlertKind::Failing}) {
        EXPECT_EQ(AlertKindFromWord(AlertKindWord(kind)), kind);
    }
    EXPECT_EQ(AlertKindWord(AlertKind::Top10), "top10");
    EXPECT_EQ(AlertKindWord(AlertKind::Overtaken), "overtaken");
    EXPECT_FALSE(AlertKindFromWord("Drop"));
    EXPECT_FALSE(AlertKindFromWord(""));

    const std::pair<AlertChannelId, const char*> channels[] = {
        {AlertChannelId::Desktop, "桌面通知"},
        {AlertChannelId::Robot, "群机器人"},
        {AlertChannelId::Mail, "邮件"},
    };
    for (const auto& [channel, name] : channels) {
        EXPECT_EQ(ChannelName(channel), name);
        EXPECT_EQ(ChannelFromWord(ChannelWord(channel)), channel);
    }
    EXPECT_EQ(ChannelWord(AlertChannelId::Robot), "robot");
    EXPECT_FALSE(ChannelFromWord("webhook"));
    for (DeliveryState state :
         {DeliveryState::Pending, DeliveryState::Sent, DeliveryState::Failed}) {
        EXPECT_EQ(DeliveryStateFromWord(DeliveryStateWord(state)), state);
    }
}

}  // namespace
}  // namespace quillet
