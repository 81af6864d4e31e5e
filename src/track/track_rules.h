#pragma once
// What rank tracking makes of its records: the watch list's cells, the input checks, the
// progress texts and the chart grid filled from the history. Plain functions, tested with
// tables; the times they format are local times of the machine's zone (TZ).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/rank_grid.h"
#include "track/history.h"

namespace quillet {

// "综合排名" or "直通车排名", the combo box's entries; and back (nothing for other texts).
std::string KindName(RankKind kind);
std::optional<RankKind> KindFromName(std::string_view name);
// "organic" or "paid", for machines.
std::string KindWord(RankKind kind);
// How a walk over the pages ended: found; not found when every page was read; failed when none
// could be; incomplete otherwise (failed pages or a wall, the item not on the others).
CheckOutcome OutcomeOf(bool found, int pagesRead, int pagesFailed);
// The outcome as one word for machines: found, not_found, incomplete, failed.
std::string OutcomeWord(CheckOutcome outcome);

// The pair typed into the page, checked: the keyword trimmed of blanks and not empty, the ID
// all ASCII digits. Gives the pair, or the message that names the field at fault.
struct WatchInput {
    std::optional<RankPair> pair;
    std::string problem;
};
WatchInput ReadWatchInput(std::string_view keyword, std::string_view itemId, RankKind kind);

// The items the pages of a check of this kind hold: how deep "not found" looked.
int CheckDepth(RankKind kind);

// 最新排名: "第45名", "未进前200" / "未进前400", "不完整" or "失败".
std::string LatestRankText(const CheckRecord& check);
// 变化, against the previous day's last complete check: "↑3" when the rank number fell by 3,
// "↓2", "—" for no change, "新" when there is nothing to compare with. A latest check that is
// not complete has no change to show (empty).
std::string ChangeText(const CheckRecord& latest, const std::optional<CheckRecord>& previousDay);
// 最好排名: "第12名", empty before any found check.
std::string BestRankText(const std::optional<int>& bestRank);

// A UTC second as the local "2026-12-12 09:14".
std::string LocalMinuteText(std::int64_t utcSeconds);
// The UTC second at which the local day holding utcSeconds began.
std::int64_t LocalDayStart(std::int64_t utcSeconds);
// The UTC second at which the local day that began at dayStart ends: the next day's start, 23
// or 25 hours later on a day the clocks change.
std::int64_t LocalDayEnd(std::int64_t dayStart);
// Local calendar day of a UTC second, as days since 1970-01-01.
std::int64_t LocalDayNumber(std::int64_t utcSeconds);

// One watched pair as the watch list shows it, the window's row and `quillet track list` alike.
// Before the first check the latest rank, change and time are empty.
struct WatchRowTexts {
    std::string keyword;
    std::string itemId;
    std::string kind;  // KindName
    std::string latestRank;
    std::string change;
    std::string bestRank;
    std::string checkedAt;  // local minutes
};
WatchRowTexts WatchRow(const WatchFigures& figures);

// One check as the history tables list it, the window's export and the command's CSV alike: the
// rank, page and position only for a found check, the time in local minutes. How the kind is
// named is the table's own (its words differ between the two).
struct HistoryRowTexts {
    std::string keyword;
    std::string itemId;
    RankKind kind = RankKind::Organic;
    std::string checkedAt;
    std::string outcome;  // OutcomeWord
    std::string rank;
    std::string page;
    std::string position;
    std::string pagesRead;
    std::string pagesFailed;
    std::string title;
    std::string price;
    std::string sales;

    // The thirteen cells in the tables' column order, the kind named by the table's own words
    // (KindName or KindWord).
    std::vector<std::string> cells(std::string (*kindName)(RankKind)) const;
};
HistoryRowTexts HistoryRow(const CheckRecord& check);

// "检查中 3/12：连衣裙" while a run goes on; "上次检查：2026-12-12 09:14，12项，失败1项" after
// (the failures left out when there were none).
std::string CheckProgressText(int number, int count, std::string_view keyword);
std::string LastRunText(const RunSummary& run);

// The four weeks of the chart page, week 4 the current Monday-to-Sunday week: each box is the
// rank of that day's last complete check when it found the item; empty for a day whose last
// complete check did not find it, a day without a complete check, and days after today.
using RankWeeks = GridRanks;
RankWeeks RankWeeksOf(const std::vector<CheckRecord>& checks, std::int64_t nowUtc);
// The UTC second at which week 1 of RankWeeksOf begins: the history the chart needs.
std::int64_t RankWeeksStart(std::int64_t nowUtc);
// "产品排名曲线图（连衣裙 · 520000000101 · 综合）".
std::string RankChartTitle(const RankPair& pair);

// Output of `quillet track`: a JSON string literal (quotes, backslashes and control
// characters escaped; other UTF-8 kept).
std::string JsonText(std::string_view text);
// A text from the network as one cell of a tab-separated line for a terminal: tabs, line breaks
// and the other control characters (C0, DEL and C1) become spaces, so that a title can neither
// break the line nor drive the terminal. Other UTF-8 is kept.
std::string TerminalCell(std::string_view text);
// A check as one JSON object: pair, time (UTC, ISO 8601), outcome word, ranks as numbers.
std::string CheckJson(const CheckRecord& check);
// A watched pair's figures as one JSON object: pair, the latest check (CheckJson) or null, the
// best rank or null, and the change text.
std::string WatchJson(const WatchFigures& figures);
// "2026-12-12" (local) as the UTC second its day began; nothing for another text.
std::optional<std::int64_t> LocalDateStart(std::string_view date);

}  // namespace quillet
