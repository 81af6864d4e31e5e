// Rank tracking's rules: input checks, the watch list's cells, the progress texts and the chart
// weeks, in a fixed zone (UTC+8, as the marketplace's sellers mostly live).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "track/track.h"
#include "track/track_rules.h"

namespace quillet {
namespace {

class TrackRules : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ::setenv("TZ", "CST-8", 1);
        ::tzset();
    }
};

// 2026-12-16 (a Wednesday) 18:00 in UTC+8.
constexpr std::int64_t kWednesdayEvening = 1797415200;
constexpr std::int64_t kDay = 86400;

CheckRecord check(std::int64_t at, CheckOutcome outcome, int rank = 0,
                  RankKind kind = RankKind::Organic) {
    CheckRecord c;
    c.pair = {"连衣裙", "520000000101", kind};
    c.checkedAt = at;
    c.outcome = outcome;
    c.rank = rank;
    return c;
}

TEST_F(TrackRules, TypedPairsAreTrimmedAndChecked) {
    struct Case {
        std::string keyword, id;
        std::string problem;
        std::string keptKeyword, keptId;
    };
    const Case cases[] = {
        {"连衣裙", "520000000101", "", "连衣裙", "520000000101"},
        {"  连衣裙　", " 520000000101 ", "", "连衣裙", "520000000101"},  // full-width blank too
        {"", "520000000101", kEmptyKeyword, "", ""},
        {"　 ", "520000000101", kEmptyKeyword, "", ""},
        {"连衣裙", "", kIdNotDigits, "", ""},
        {"连衣裙", "5200-0001", kIdNotDigits, "", ""},
        {"连衣裙", "５２０", kIdNotDigits, "", ""},  // full-width digits are not an ID
        {"", "abc", kEmptyKeyword, "", ""},          // the first field at fault is named
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword + "|" + c.id);
        const WatchInput input = ReadWatchInput(c.keyword, c.id, RankKind::Paid);
        EXPECT_EQ(input.problem, c.problem);
        ASSERT_EQ(input.pair.has_value(), c.problem.empty());
        if (input.pair) {
            EXPECT_EQ(input.pair->keyword, c.keptKeyword);
            EXPECT_EQ(input.pair->itemId, c.keptId);
            EXPECT_EQ(input.pair->kind, RankKind::Paid);
        }
    }
}

TEST_F(TrackRules, KindsAndOutcomesHaveTheirNames) {
    EXPECT_EQ(KindName(RankKind::Organic), "综合排名");
    EXPECT_EQ(KindName(RankKind::Paid), "直通车排名");
    EXPECT_EQ(KindFromName("直通车排名"), RankKind::Paid);
    EXPECT_EQ(KindFromName("综合排名"), RankKind::Organic);
    EXPECT_EQ(KindFromName("综合"), std::nullopt);
    EXPECT_EQ(KindWord(RankKind::Organic), "organic");
    EXPECT_EQ(KindWord(RankKind::Paid), "paid");
    EXPECT_EQ(OutcomeWord(CheckOutcome::NotFound), "not_found");
    struct Walk {
        bool found;
        int read, failed;
        CheckOutcome outcome;
    };
    const Walk walks[] = {
        {true, 3, 0, CheckOutcome::Found},
        {true, 3, 2, CheckOutcome::Found},  // found past a failed page is still found
        {false, 10, 0, CheckOutcome::NotFound},
        {false, 9, 1, CheckOutcome::Incomplete},  // never "not found" with a page unseen
        {false, 0, 1, CheckOutcome::Failed},      // a wall on the first page
        {false, 0, 10, CheckOutcome::Failed},
    };
    for (const Walk& w : walks) {
        EXPECT_EQ(OutcomeOf(w.found, w.read, w.failed), w.outcome) << w.read << "/" << w.failed;
    }
    EXPECT_EQ(OutcomeWord(CheckOutcome::Incomplete), "incomplete");
}

TEST_F(TrackRules, LatestChangeAndBest) {
    const std::int64_t t = kWednesdayEvening;
    EXPECT_EQ(LatestRankText(check(t, CheckOutcome::Found, 45)), "第45名");
    EXPECT_EQ(LatestRankText(check(t, CheckOutcome::NotFound)), "未进前200");
    EXPECT_EQ(LatestRankText(check(t, CheckOutcome::NotFound, 0, RankKind::Paid)), "未进前400");
    EXPECT_EQ(LatestRankText(check(t, CheckOutcome::Incomplete)), "不完整");
    EXPECT_EQ(LatestRankText(check(t, CheckOutcome::Failed)), "失败");

    struct Case {
        CheckRecord latest;
        std::optional<CheckRecord> previous;
        std::string change;
    };
    const std::int64_t y = t - kDay;
    const Case cases[] = {
        {check(t, CheckOutcome::Found, 42), check(y, CheckOutcome::Found, 45), "↑3"},
        {check(t, CheckOutcome::Found, 47), check(y, CheckOutcome::Found, 45), "↓2"},
        {check(t, CheckOutcome::Found, 45), check(y, CheckOutcome::Found, 45), "—"},
        {check(t, CheckOutcome::Found, 45), std::nullopt, "新"},
        {check(t, CheckOutcome::NotFound), std::nullopt, "新"},
        {check(t, CheckOutcome::NotFound), check(y, CheckOutcome::NotFound), "—"},
        {check(t, CheckOutcome::Found, 150), check(y, CheckOutcome::NotFound), "↑"},
        {check(t, CheckOutcome::NotFound), check(y, CheckOutcome::Found, 150), "↓"},
        // An incomplete or failed check knows no rank to compare.
        {check(t, CheckOutcome::Incomplete), check(y, CheckOutcome::Found, 45), ""},
        {check(t, CheckOutcome::Failed), std::nullopt, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChangeText(c.latest, c.previous), c.change) << c.change;
    }
    EXPECT_EQ(BestRankText(12), "第12名");
    EXPECT_EQ(BestRankText(std::nullopt), "");
}

// The watch row and the history row are what both front ends show: only the figures of a check
// that found the item, and nothing of a check that has not been made.
TEST_F(TrackRules, WatchAndHistoryRowsShowOnlyWhatIsKnown) {
    const std::int64_t t = kWednesdayEvening;
    WatchFigures never;
    never.pair = {"连衣裙", "520000000101", RankKind::Paid};
    WatchFigures moved = never;
    moved.pair.kind = RankKind::Organic;
    moved.latest = check(t, CheckOutcome::Found, 42);
    moved.previousDay = check(t - kDay, CheckOutcome::Found, 45);
    moved.bestRank = 40;
    WatchFigures failing = moved;
    failing.latest = check(t, CheckOutcome::Failed);
    struct WatchCase {
        WatchFigures figures;
        std::vector<std::string> texts;
    };
    const WatchCase watches[] = {
        {never, {"连衣裙", "520000000101", "直通车排名", "", "", "", ""}},
        {moved,
         {"连衣裙", "520000000101", "综合排名", "第42名", "↑3", "第40名", "2026-12-16 18:00"}},
        {failing, {"连衣裙", "520000000101", "综合排名", "失败", "", "第40名", "2026-12-16 18:00"}},
    };
    for (const WatchCase& c : watches) {
        const WatchRowTexts row = WatchRow(c.figures);
        EXPECT_EQ((std::vector<std::string>{row.keyword, row.itemId, row.kind, row.latestRank,
                                            row.change, row.bestRank, row.checkedAt}),
                  c.texts);
    }

    CheckRecord found = check(t, CheckOutcome::Found, 45);
    found.page = 3;
    found.position = 5;
    found.pagesRead = 3;
    found.title = "标题";
    found.price = "59.00";
    found.sales = "1万+";
    // Not found: rank, page and position left blank even when the record holds figures.
    CheckRecord incomplete = found;
    incomplete.pair.kind = RankKind::Paid;
    incomplete.outcome = CheckOutcome::Incomplete;
    incomplete.pagesFailed = 2;
    struct HistoryCase {
        CheckRecord check;
        std::vector<std::string> cells;
    };
    const HistoryCase history[] = {
        {found,
         {"连衣裙", "520000000101", "organic", "2026-12-16 18:00", "found", "45", "3", "5", "3",
          "0", "标题", "59.00", "1万+"}},
        {incomplete,
         {"连衣裙", "520000000101", "paid", "2026-12-16 18:00", "incomplete", "", "", "", "3", "2",
          "标题", "59.00", "1万+"}},
    };
    for (const HistoryCase& c : history) {
        EXPECT_EQ(HistoryRow(c.check).cells(KindWord), c.cells);
    }
}

TEST_F(TrackRules, LocalTimesAndProgressTexts) {
    EXPECT_EQ(LocalMinuteText(kWednesdayEvening), "2026-12-16 18:00");
    // Local midnight of UTC+8 is 16:00 UTC the day before.
    EXPECT_EQ(LocalDayStart(kWednesdayEvening), kWednesdayEvening - 18 * 3600);
    EXPECT_EQ(LocalDayStart(kWednesdayEvening - 18 * 3600), kWednesdayEvening - 18 * 3600);
    EXPECT_EQ(LocalDayEnd(kWednesdayEvening - 18 * 3600), kWednesdayEvening - 18 * 3600 + kDay);
    EXPECT_EQ(LocalDayNumber(kWednesdayEvening) - LocalDayNumber(kWednesdayEvening - 18 * 3600 - 1),
              1);
    EXPECT_EQ(CheckProgressText(3, 12, "连衣裙"), "检查中 3/12：连衣裙");
    EXPECT_EQ(LastRunText({kWednesdayEvening - 8 * 3600 - 46 * 60, 12, 1}),
              "上次检查：2026-12-16 09:14，12项，失败1项");
    EXPECT_EQ(LastRunText({kWednesdayEvening, 3, 0}), "上次检查：2026-12-16 18:00，3项");
    EXPECT_EQ(RankChartTitle({"连衣裙", "520000000101", RankKind::Organic}),
              "产品排名曲线图（连衣裙 · 520000000101 · 综合）");
    EXPECT_EQ(RankChartTitle({"裙", "1", RankKind::Paid}), "产品排名曲线图（裙 · 1 · 直通车）");
}

TEST_F(TrackRules, ChartWeeksTakeEachDaysLastCompleteCheck) {
    const std::int64_t now = kWednesdayEvening;                 // week 4, day 3
    const std::int64_t week1 = LocalDayStart(now) - 23 * kDay;  // Monday 00:00, three weeks back
    EXPECT_EQ(RankWeeksStart(now), week1);
    const std::int64_t hour = 3600;

    const std::vector<CheckRecord> checks = {
        // Week 1, Monday: two found checks; the later one counts whatever the order given.
        check(week1 + 23 * hour, CheckOutcome::Found, 20),
        check(week1 + 9 * hour, CheckOutcome::Found, 30),
        // The Sunday before week 1 is outside the chart.
        check(week1 - hour, CheckOutcome::Found, 5),
        // Week 2, Tuesday: found, then a later incomplete and a later failed check: the found
        // one is still the day's last complete check.
        check(week1 + 8 * kDay + 9 * hour, CheckOutcome::Found, 18),
        check(week1 + 8 * kDay + 10 * hour, CheckOutcome::Incomplete),
        check(week1 + 8 * kDay + 11 * hour, CheckOutcome::Failed),
        // Week 3, Sunday: found, then not found: the day stays empty.
        check(week1 + 20 * kDay + 9 * hour, CheckOutcome::Found, 9),
        check(week1 + 20 * kDay + 10 * hour, CheckOutcome::NotFound),
        // Week 4: Monday found, today found, tomorrow (a clock ahead) ignored.
        check(week1 + 21 * kDay + 9 * hour, CheckOutcome::Found, 7),
        check(now - 60, CheckOutcome::Found, 6),
        check(now + kDay, CheckOutcome::Found, 1),
    };
    const RankWeeks weeks = RankWeeksOf(checks, now);
    RankWeeks expected{};
    expected[0][0] = 20;
    expected[1][1] = 18;
    expected[3][0] = 7;
    expected[3][2] = 6;
    EXPECT_EQ(weeks, expected);
}

// A day the clocks change is 23 or 25 hours long; its end is the next local midnight.
TEST_F(TrackRules, ADayEndsAtTheNextLocalMidnightWhenTheClocksChange) {
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);  // a zone with summer time, no tzdata needed
    ::tzset();
    struct Case {
        const char* day;
        std::int64_t start, end;
    };
    const Case cases[] = {
        {"2026-03-29, 23 hours", 1774738800, 1774821600},
        {"2026-10-25, 25 hours", 1792879200, 1792969200},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LocalDayStart(c.start + 12 * 3600), c.start) << c.day;
        EXPECT_EQ(LocalDayEnd(c.start), c.end) << c.day;
    }
    ::setenv("TZ", "CST-8", 1);
    ::tzset();
}

TEST_F(TrackRules, OutputFormatsQuoteWhatNeedsIt) {
    struct Case {
        std::string text, json;
    };
    const Case cases[] = {
        {"连衣裙", "\"连衣裙\""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"two\r\nlines", "\"two\\r\\nlines\""},
        {"back\\slash\ttab\x01", "\"back\\\\slash\\ttab\\u0001\""},
        {"", "\"\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JsonText(c.text), c.json) << c.text;
    }
    // A title from the network on a terminal line: it can neither break the line nor send the
    // terminal an escape sequence (ESC, or the single-character CSI U+009B).
    const Case cells[] = {
        {"连衣裙 · 店", "连衣裙 · 店"},
        {"two\r\nlines\ttab", "two  lines tab"},
        {"\x1b[2Jclear\x7f", " [2Jclear "},
        {"\xc2\x9b"
         "31mred\xc2\xa0nbsp",
         " 31mred\xc2\xa0nbsp"},
        {"ends in \xc2", "ends in \xc2"},
    };
    for (const Case& c : cells) {
        EXPECT_EQ(TerminalCell(c.text), c.json) << c.text;
    }

    CheckRecord found = check(kWednesdayEvening, CheckOutcome::Found, 45);
    found.page = 3;
    found.position = 5;
    found.pagesRead = 3;
    found.title = "碎花\"连衣裙\"";
    EXPECT_EQ(CheckJson(found),
              "{\"keyword\":\"连衣裙\",\"item_id\":\"520000000101\",\"kind\":\"organic\","
              "\"checked_at\":\"2026-12-16T10:00:00Z\",\"outcome\":\"found\",\"rank\":45,"
              "\"page\":3,\"position\":5,\"pages_read\":3,\"pages_failed\":0,"
              "\"title\":\"碎花\\\"连衣裙\\\"\",\"price\":\"\",\"sales\":\"\"}");
    EXPECT_NE(CheckJson(check(0, CheckOutcome::Incomplete))
                  .find("\"outcome\":\"incomplete\",\"rank\":null"),
              std::string::npos);

    WatchFigures watched;
    watched.pair = {"裙", "1", RankKind::Paid};
    EXPECT_EQ(WatchJson(watched),
              "{\"keyword\":\"裙\",\"item_id\":\"1\",\"kind\":\"paid\",\"latest\":null,"
              "\"best_rank\":null,\"change\":\"\"}");
    watched.pair.kind = RankKind::Organic;
    watched.latest = found;
    watched.bestRank = 40;
    EXPECT_EQ(WatchJson(watched),
              "{\"keyword\":\"裙\",\"item_id\":\"1\",\"kind\":\"organic\","
              "\"latest\":" +
                  CheckJson(found) + ",\"best_rank\":40,\"change\":\"新\"}");

    EXPECT_EQ(LocalDateStart("2026-12-16"), LocalDayStart(kWednesdayEvening));
    for (const char* bad :
         {"2026-12-1", "2026-13-01", "2026-02-30", "20261216", "2026-12-16x", ""}) {
        EXPECT_EQ(LocalDateStart(bad), std::nullopt) << bad;
    }
}

}  // namespace
}  // namespace quillet
