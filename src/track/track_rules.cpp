/*
 * Turns the records of rank checks into what the tracking page and its command print: kind and
 * outcome names, the watch list's cells, history rows, progress lines, JSON objects and terminal
 * cells. The local-time helpers convert UTC seconds to the machine's calendar through localtime_r
 * and mktime. RankWeeksOf uses the day numbers they give to drop each day's last complete check
 * into a four-week grid. None of the functions keeps state of its own; the process time zone,
 * which localtime_r and mktime read, is the only state they share.
 */
#include "track/track_rules.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "search/rank_walk.h"
#include "text/text_util.h"
#include "track/rank_check.h"
#include "track/track.h"

namespace quillet {

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian calendar).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Counts years from March so that a leap day falls at the end of its year, with January and
    // February belonging to the year before. Traced for 1970-01-01: y becomes 1969, era 4, yoe
    // 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 gives 0.
    y -= m <= 2;
    // Rounds the era down for negative years, because integer division in C++ truncates toward
    // zero.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::tm localTime(std::int64_t utcSeconds) {
    const std::time_t t = static_cast<std::time_t>(utcSeconds);
    std::tm local{};
    // localtime_r fills the caller's own struct, so two threads formatting times at once do not
    // share one result.
    localtime_r(&t, &local);
    return local;
}

// Only found and not-found outcomes count as complete; ChangeText and RankWeeksOf skip the other
// two.
bool complete(const CheckRecord& check) {
    return check.outcome == CheckOutcome::Found || check.outcome == CheckOutcome::NotFound;
}

std::string rankText(int rank) {
    return "第" + std::to_string(rank) + "名";
}

}  // namespace

std::string KindName(RankKind kind) {
    return kind == RankKind::Paid ? "直通车排名" : "综合排名";
}

// Compares against KindName's own texts, so the combo entries and this parse use the same words;
// any other text, including an empty one, gives nothing.
std::optional<RankKind> KindFromName(std::string_view name) {
    for (RankKind kind : {RankKind::Organic, RankKind::Paid}) {
        if (name == KindName(kind)) {
            return kind;
        }
    }
    return std::nullopt;
}

std::string KindWord(RankKind kind) {
    return kind == RankKind::Paid ? "paid" : "organic";
}

// Finding the item outranks any failed pages. With no failed page the result is not-found; with
// failed pages it is failed only when no page was read. Example: pagesRead 3 and pagesFailed 1,
// not found, gives Incomplete.
CheckOutcome OutcomeOf(bool found, int pagesRead, int pagesFailed) {
    if (found) {
        return CheckOutcome::Found;
    }
    if (pagesFailed == 0) {
        return CheckOutcome::NotFound;
    }
    return pagesRead == 0 ? CheckOutcome::Failed : CheckOutcome::Incomplete;
}

std::string OutcomeWord(CheckOutcome outcome) {
    switch (outcome) {
        case CheckOutcome::Found:
            return "found";
        case CheckOutcome::NotFound:
            return "not_found";
        case CheckOutcome::Incomplete:
            return "incomplete";
        case CheckOutcome::Failed:
            break;
    }
    return "failed";
}

// Both fields are trimmed before the test, so " 123 " passes as "123". The keyword is tested
// first, so with both fields wrong only the keyword message comes back. An ID of "12a" or "" gives
// the ID message.
WatchInput ReadWatchInput(std::string_view keyword, std::string_view itemId, RankKind kind) {
    const std::string_view word = trimBlanks(keyword);
    if (word.empty()) {
        return {std::nullopt, kEmptyKeyword};
    }
    const std::string_view id = trimBlanks(itemId);
    if (id.empty() ||
        !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return {std::nullopt, kIdNotDigits};
    }
    return {RankPair{std::string(word), std::string(id), kind}, {}};
}

int CheckDepth(RankKind kind) {
    // The page count of the kind times the page size; LatestRankText shows this number in its
    // not-found text.
    return CheckPages(kind) * kSearchPageSize;
}

std::string LatestRankText(const CheckRecord& check) {
    switch (check.outcome) {
        case CheckOutcome::Found:
            return rankText(check.rank);
        case CheckOutcome::NotFound:
            return "未进前" + std::to_string(CheckDepth(check.pair.kind));
        case CheckOutcome::Incomplete:
            return "不完整";
        case CheckOutcome::Failed:
            break;
    }
    return "失败";
}

std::string ChangeText(const CheckRecord& latest, const std::optional<CheckRecord>& previousDay) {
    // An incomplete or failed latest check gives an empty change, even when the previous day has a
    // check.
    if (!complete(latest)) {
        return {};
    }
    if (!previousDay) {
        return "新";
    }
    const bool nowFound = latest.outcome == CheckOutcome::Found;
    const bool thenFound = previousDay->outcome == CheckOutcome::Found;
    if (nowFound && thenFound) {
        // A smaller rank number is the better place, so the previous rank minus the latest is a
        // climb: previous 10 and latest 7 give 3 and "↑3"; previous 7 and latest 10 give "↓3".
        const int fell = previousDay->rank - latest.rank;
        if (fell > 0) {
            return "↑" + std::to_string(fell);
        }
        if (fell < 0) {
            return "↓" + std::to_string(-fell);
        }
        return "—";
    }
    if (nowFound == thenFound) {
        return "—";  // out of reach both days
    }
    // Into or out of the pages read: the distance is unknown, the direction is not.
    return nowFound ? "↑" : "↓";
}

std::string BestRankText(const std::optional<int>& bestRank) {
    return bestRank ? rankText(*bestRank) : std::string();
}

// Latest rank, change and time stay empty until a latest check exists; the best rank is filled
// from bestRank on its own.
WatchRowTexts WatchRow(const WatchFigures& f) {
    WatchRowTexts row{
        f.pair.keyword, f.pair.itemId, KindName(f.pair.kind), {}, {}, BestRankText(f.bestRank), {}};
    if (f.latest) {
        row.latestRank = LatestRankText(*f.latest);
        row.change = ChangeText(*f.latest, f.previousDay);
        row.checkedAt = LocalMinuteText(f.latest->checkedAt);
    }
    return row;
}

HistoryRowTexts HistoryRow(const CheckRecord& check) {
    const bool found = check.outcome == CheckOutcome::Found;
    // Rank, page and position become empty strings for every outcome but found, so a not-found
    // check's stored numbers never reach the table.
    auto figure = [found](int value) { return found ? std::to_string(value) : std::string(); };
    return {check.pair.keyword,
            check.pair.itemId,
            check.pair.kind,
            LocalMinuteText(check.checkedAt),
            OutcomeWord(check.outcome),
            figure(check.rank),
            figure(check.page),
            figure(check.position),
            std::to_string(check.pagesRead),
            std::to_string(check.pagesFailed),
            check.title,
            check.price,
            check.sales};
}

std::vector<std::string> HistoryRowTexts::cells(std::string (*kindName)(RankKind)) const {
    return {keyword,  itemId,    kindName(kind), checkedAt, outcome, rank, page,
            position, pagesRead, pagesFailed,    title,     price,   sales};
}

std::string LocalMinuteText(std::int64_t utcSeconds) {
    const std::tm local = localTime(utcSeconds);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
    return text;
}

std::int64_t LocalDayNumber(std::int64_t utcSeconds) {
    const std::tm local = localTime(utcSeconds);
    // Feeds the local date, not the UTC one, so two checks get the same day number exactly when
    // they fall on the same local calendar day.
    return daysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                         static_cast<unsigned>(local.tm_mday));
}

std::int64_t LocalDayStart(std::int64_t utcSeconds) {
    std::tm local = localTime(utcSeconds);
    // Clearing the clock fields and passing the result to mktime gives the UTC second of that
    // local midnight.
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    local.tm_isdst = -1;  // the zone's own rule for that midnight
    return static_cast<std::int64_t>(std::mktime(&local));
}

// Example: on a 25-hour day, adding 26 hours lands at 01:00 of the next day, and LocalDayStart of
// that gives the next midnight; on a 23-hour day the sum lands later in the next day and gives the
// same midnight.
std::int64_t LocalDayEnd(std::int64_t dayStart) {
    // Past the longest local day, inside the next one.
    return LocalDayStart(dayStart + 26 * 3600);
}

std::string CheckProgressText(int number, int count, std::string_view keyword) {
    std::string text = "检查中 " + std::to_string(number) + "/" + std::to_string(count) + "：";
    text += keyword;
    return text;
}

std::string LastRunText(const RunSummary& run) {
    std::string text =
        "上次检查：" + LocalMinuteText(run.finishedAt) + "，" + std::to_string(run.checked) + "项";
    if (run.unsuccessful > 0) {
        text += "，失败" + std::to_string(run.unsuccessful) + "项";
    }
    return text;
}

std::int64_t RankWeeksStart(std::int64_t nowUtc) {
    const std::tm local = localTime(nowUtc);
    // tm_wday counts from Sunday as 0, and adding 6 modulo 7 counts from Monday instead: Monday
    // gives 0, Wednesday 2, Sunday 6.
    const int sinceMonday = (local.tm_wday + 6) % 7;
    std::tm monday = local;
    // Steps back to this week's Monday and then three weeks more. mktime normalises a zero or
    // negative tm_mday into the month before, so from a Wednesday the 3rd the date moves back 23
    // days across the month boundary.
    monday.tm_mday -= sinceMonday + 21;
    monday.tm_hour = 0;
    monday.tm_min = 0;
    monday.tm_sec = 0;
    monday.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&monday));
}

RankWeeks RankWeeksOf(const std::vector<CheckRecord>& checks, std::int64_t nowUtc) {
    const std::int64_t today = LocalDayNumber(nowUtc);
    // firstDay lies 21 to 27 days before today, so today's index runs from 21 to 27 and always
    // falls in the fourth week.
    const std::int64_t firstDay = LocalDayNumber(RankWeeksStart(nowUtc));
    // The last complete check of each day, in check time; the records may come in any order.
    std::array<const CheckRecord*, 28> last{};
    for (const CheckRecord& check : checks) {
        const std::int64_t day = LocalDayNumber(check.checkedAt);
        // Apart from incomplete and failed checks, this drops checks before the first Monday and
        // after today, which keeps the index day - firstDay within 0..27.
        if (!complete(check) || day < firstDay || day > today || day >= firstDay + 28) {
            continue;
        }
        const CheckRecord*& slot = last[static_cast<std::size_t>(day - firstDay)];
        // With equal times the later record in the vector wins, because of <=. The pointers point
        // into checks and are read only within this call.
        if (slot == nullptr || slot->checkedAt <= check.checkedAt) {
            slot = &check;
        }
    }
    RankWeeks weeks{};
    for (std::size_t i = 0; i < last.size(); ++i) {
        // A day whose last complete check did not find the item leaves its box empty, even if an
        // earlier check that day found it.
        if (last[i] != nullptr && last[i]->outcome == CheckOutcome::Found) {
            // Index i maps to week i / 7 and weekday i % 7, with Monday as 0: index 23 fills
            // weeks[3][2], the fourth week's Wednesday.
            weeks[i / 7][i % 7] = last[i]->rank;
        }
    }
    return weeks;
}

std::string RankChartTitle(const RankPair& pair) {
    return "产品排名曲线图（" + pair.keyword + " · " + pair.itemId + " · " +
           (pair.kind == RankKind::Paid ? "直通车" : "综合") + "）";
}

std::string JsonText(std::string_view text) {
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // Quotes and backslashes get a backslash. Bytes at or above 0x80 take the final branch
        // unchanged, so UTF-8 text stays as it is.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += ch;
        }
    }
    out += '"';
    return out;
}

std::string TerminalCell(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // C1 controls are U+0080..U+009F: C2 80..C2 9F in UTF-8.
        const bool c1 = c == 0xC2 && i + 1 < text.size() &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (c < 0x20 || c == 0x7F || c1) {
            out += ' ';
            // Skips the second byte of a C1 pair, so the two bytes become one space. A C2 byte
            // followed by anything outside 80..9F is kept. Example: "a\tb" gives "a b".
            i += c1 ? 1 : 0;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string CheckJson(const CheckRecord& check) {
    const std::time_t t = static_cast<std::time_t>(check.checkedAt);
    std::tm utc{};
    // The stamp is UTC and ends in Z, unlike the local minutes of the tables.
    gmtime_r(&t, &utc);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    const bool found = check.outcome == CheckOutcome::Found;
    std::string json = "{\"keyword\":" + JsonText(check.pair.keyword) +
                       ",\"item_id\":" + JsonText(check.pair.itemId) +
                       ",\"kind\":" + JsonText(KindWord(check.pair.kind)) + ",\"checked_at\":\"" +
                       stamp + "\",\"outcome\":\"" + OutcomeWord(check.outcome) + "\"";
    if (found) {
        json += ",\"rank\":" + std::to_string(check.rank) +
                ",\"page\":" + std::to_string(check.page) +
                ",\"position\":" + std::to_string(check.position);
    } else {
        // Keeps the three keys present as null for every outcome but found, so each object carries
        // the same set of keys.
        json += ",\"rank\":null,\"page\":null,\"position\":null";
    }
    json += ",\"pages_read\":" + std::to_string(check.pagesRead) +
            ",\"pages_failed\":" + std::to_string(check.pagesFailed) +
            ",\"title\":" + JsonText(check.title) + ",\"price\":" + JsonText(check.price) +
            ",\"sales\":" + JsonText(check.sales) + "}";
    return json;
}

std::string WatchJson(const WatchFigures& f) {
    std::string json = "{\"keyword\":" + JsonText(f.pair.keyword) +
                       ",\"item_id\":" + JsonText(f.pair.itemId) +
                       ",\"kind\":" + JsonText(KindWord(f.pair.kind));
    json += ",\"latest\":" + (f.latest ? CheckJson(*f.latest) : std::string("null"));
    json += ",\"best_rank\":" + (f.bestRank ? std::to_string(*f.bestRank) : std::string("null"));
    // The change is written as an empty string both before the first check and when the latest
    // check is not complete.
    json += ",\"change\":" + JsonText(f.latest ? ChangeText(*f.latest, f.previousDay) : "");
    return json + "}";
}

std::optional<std::int64_t> LocalDateStart(std::string_view date) {
    int year = 0, month = 0, day = 0;
    char rest = 0;
    const std::string text(date);
    // With the length fixed at 10, the trailing %c makes sscanf return 3 only when nothing follows
    // the day: "2026-02-1x" reads 'x' and returns 4, and "2026-2-01" fails the length test.
    if (text.size() != 10 ||
        std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &rest) != 3 || month < 1 ||
        month > 12 || day < 1 || day > 31) {
        return std::nullopt;
    }
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_isdst = -1;
    // mktime normalises the fields in place, and the test below relies on that.
    const std::time_t t = std::mktime(&local);
    // mktime rolls 2026-02-31 over into March; such a date is not one.
    if (local.tm_mday != day || local.tm_mon != month - 1) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(t);
}

}  // namespace quillet
