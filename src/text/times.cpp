/*
 * Turns time stamps and wall-clock seconds into date and time texts, and judges whether a clock
 * convention is 24-hour. FormatDateTime converts seconds to a Civil date with its own proleptic
 * Gregorian arithmetic and renders both patterns through formatPicture. FormatServiceTime sends
 * stamps that are ten bytes in GBK down that path, shifted to UTC+8. Other stamps go to
 * formatMilliseconds, which parses them by ECMAScript ToNumber rules and uses the machine's local
 * time. LocaleUses24Hour reads the environment's LC_TIME format and hands it to
 * TimeFormatUses24Hour.
 */
#include "text/times.h"

#include <langinfo.h>
#include <locale.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <vector>

#include "text/codepage.h"
#include "text/read_int.h"

namespace quillet {
namespace {

constexpr const char* kMonthAbbreviations[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kMonthNames[] = {"January",   "February", "March",    "April",
                                       "May",       "June",     "July",     "August",
                                       "September", "October",  "November", "December"};
constexpr const char* kDayAbbreviations[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};

struct Civil {
    long long year;
    int month;  // 1..12
    int day;    // 1..31
    int hour, minute, second;
    int weekday;  // 0 = Sunday
};

// Rounds toward negative infinity where C++ truncates: floorDiv(-7, 2) is -4 while -7 / 2 is -3.
// This is what puts negative seconds on the earlier day.
long long floorDiv(long long a, long long b) {
    long long q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Days since 1970-01-01 to a proleptic Gregorian date.
Civil civilFromSeconds(long long seconds) {
    // Because days is floored, rest is always 0..86399: seconds -1 gives days -1 and rest 86399,
    // that is 23:59:59 on 1969-12-31.
    long long days = floorDiv(seconds, 86400);
    long long rest = seconds - days * 86400;
    Civil c{};
    c.hour = static_cast<int>(rest / 3600);
    c.minute = static_cast<int>(rest / 60 % 60);
    c.second = static_cast<int>(rest % 60);
    // days % 7 lies in -6..6, so adding 11 keeps the sum positive before the final modulo: days -1
    // gives 10 % 7 = 3, a Wednesday.
    c.weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    // Shifts the epoch to 0000-03-01 so leap days fall at the end of each counted year; an era is
    // 400 years, or 146097 days. For seconds 0: z 719468, era 4, doe 135080, yoe 369, doy 306, mp
    // 10. That gives day 1, month 1 and year 369 + 1600 + 1 = 1970, since months counted from
    // March put January and February in the next calendar year.
    long long z = days + 719468;
    long long era = floorDiv(z, 146097);
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    c.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    c.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    c.year = yoe + era * 400 + (c.month <= 2 ? 1 : 0);
    return c;
}

std::string twoDigits(long long v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%02lld", v);
    return buf;
}

// Runs of one picture letter, texts in apostrophes, everything else copied.
std::string formatPicture(std::string_view pattern, const Civil& c, bool datePart, bool force24) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        char ch = pattern[i];
        if (ch == '\'') {
            // Quoted text; two apostrophes stand for one, inside quotes or out.
            ++i;
            // A pair of apostrophes outside quotes yields one apostrophe, and the loop below does
            // the same inside quotes. A missing closing apostrophe quotes the rest of the pattern.
            if (i < pattern.size() && pattern[i] == '\'') {
                out.push_back('\'');
                ++i;
                continue;
            }
            while (i < pattern.size()) {
                if (pattern[i] == '\'') {
                    if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                        out.push_back('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out.push_back(pattern[i++]);
            }
            continue;
        }
        // A run is the longest stretch of one letter, so "dddd" is one field. A run longer than
        // four acts like four, and "yyy" gives the full year like "yyyy".
        std::size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == ch) {
            ++run;
        }
        std::string piece;
        bool handled = true;
        if (datePart && ch == 'd') {
            piece = run == 1   ? std::to_string(c.day)
                    : run == 2 ? twoDigits(c.day)
                    : run == 3 ? kDayAbbreviations[c.weekday]
                               : kDayNames[c.weekday];
        } else if (datePart && ch == 'M') {
            piece = run == 1   ? std::to_string(c.month)
                    : run == 2 ? twoDigits(c.month)
                    : run == 3 ? kMonthAbbreviations[c.month - 1]
                               : kMonthNames[c.month - 1];
        } else if (datePart && ch == 'y') {
            // For 2005, y gives "5" and yy gives "05".
            piece = run == 1   ? std::to_string(c.year % 100)
                    : run == 2 ? twoDigits(c.year % 100)
                               : std::to_string(c.year);
        } else if (!datePart && (ch == 'h' || ch == 'H')) {
            int hour = c.hour;
            if (ch == 'h' && !force24) {
                // Hours 0 and 12 both show as 12; hour 13 shows as 1.
                hour = hour % 12 == 0 ? 12 : hour % 12;
            }
            piece = run == 1 ? std::to_string(hour) : twoDigits(hour);
        } else if (!datePart && ch == 'm') {
            piece = run == 1 ? std::to_string(c.minute) : twoDigits(c.minute);
        } else if (!datePart && ch == 's') {
            piece = run == 1 ? std::to_string(c.second) : twoDigits(c.second);
        } else if (!datePart && ch == 't') {
            // Under force24 a t run is still consumed but adds nothing, so the AM/PM marker
            // vanishes instead of being copied as letters.
            if (!force24) {
                piece = run == 1 ? (c.hour < 12 ? "A" : "P") : (c.hour < 12 ? "AM" : "PM");
            }
        } else {
            handled = false;
        }
        if (handled) {
            out += piece;
        } else {
            out.append(pattern.substr(i, run));
        }
        i += run;
    }
    return out;
}

// ECMAScript white space and line terminators, which ToNumber trims.
bool isScriptSpace(char32_t c) {
    return c == 0x09 || c == 0x0B || c == 0x0C || c == 0x20 || c == 0xA0 || c == 0x0A ||
           c == 0x0D || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// ToNumber of a string; nullopt for NaN.
std::optional<double> scriptToNumber(std::string_view text) {
    // Trimming works on UTF-16 units, since every ECMAScript space is a single unit. Any non-ASCII
    // unit left after trimming cannot form a numeric literal and gives NaN, and an all-space
    // string gives 0.
    std::u16string wide = toWide(text);
    std::size_t b = 0;
    std::size_t e = wide.size();
    while (b < e && isScriptSpace(wide[b])) {
        ++b;
    }
    while (e > b && isScriptSpace(wide[e - 1])) {
        --e;
    }
    std::string s;
    for (std::size_t i = b; i < e; ++i) {
        if (wide[i] > 0x7F) {
            return std::nullopt;
        }
        s.push_back(static_cast<char>(wide[i]));
    }
    if (s.empty()) {
        return 0.0;
    }
    // Hex needs a digit after 0x. A signed hex such as "-0x10" fails: the sign leaves "0x10" for
    // the decimal grammar, which stops at the x.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        double value = 0;
        for (std::size_t i = 2; i < s.size(); ++i) {
            char c = s[i];
            int digit = (c >= '0' && c <= '9')   ? c - '0'
                        : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                        : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                 : -1;
            if (digit < 0) {
                return std::nullopt;
            }
            value = value * 16 + digit;
        }
        return value;
    }
    std::string_view rest = s;
    bool negative = false;
    if (rest.front() == '+' || rest.front() == '-') {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    if (rest == "Infinity") {
        return negative ? -HUGE_VAL : HUGE_VAL;
    }
    // StrDecimalLiteral: digits [. digits] [e [sign] digits], or . digits [exponent].
    std::size_t i = 0;
    std::size_t intDigits = 0;
    std::size_t fracDigits = 0;
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') {
        ++i;
        ++intDigits;
    }
    if (i < rest.size() && rest[i] == '.') {
        ++i;
        while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') {
            ++i;
            ++fracDigits;
        }
    }
    // A lone "." or a bare sign is NaN; "5." and ".5" both pass.
    if (intDigits + fracDigits == 0) {
        return std::nullopt;
    }
    if (i < rest.size() && (rest[i] == 'e' || rest[i] == 'E')) {
        ++i;
        if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) {
            ++i;
        }
        std::size_t expDigits = 0;
        while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0) {
            return std::nullopt;
        }
    }
    // Any trailing text makes the whole string NaN, so strtod only sees text already checked
    // against the grammar.
    if (i != rest.size()) {
        return std::nullopt;
    }
    double value = std::strtod(std::string(rest).c_str(), nullptr);
    return negative ? -value : value;
}

// The stamp's length as the system counts it: bytes of its GBK form.
std::size_t gbkLength(std::string_view text) {
    // Pure ASCII is the same length in both encodings, so conversion runs only when a byte is 0x80
    // or above.
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return utf8ToGbk(text).size();
        }
    }
    return text.size();
}

std::string formatMilliseconds(std::string_view stamp) {
    // The stamp sits between apostrophes in script source: these would not compile there.
    if (stamp.find_first_of("'\\\r\n") != std::string_view::npos) {
        return {};
    }
    std::optional<double> number = scriptToNumber(stamp);
    // 8.64e15 ms is the ECMAScript time-value range, 100 million days either side of 1970. NaN,
    // infinities and values beyond the range give the empty text.
    if (!number || !std::isfinite(*number) || std::fabs(*number) > 8.64e15) {
        return {};
    }
    // Fractional milliseconds are truncated toward zero, then floored to seconds, so -1 ms becomes
    // second -1, the last second before the epoch.
    long long ms = static_cast<long long>(std::trunc(*number));
    std::time_t seconds = static_cast<std::time_t>(floorDiv(ms, 1000));
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) {
        return {};
    }
    long long year = static_cast<long long>(local.tm_year) + 1900;
    if (year <= 0) {
        year = 1 - year;  // the engine writes such years as "B.C." years
    }
    char buf[96];
    std::snprintf(buf, sizeof buf, "%lld-%d-%d %02d:%02d:%02d", year, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return buf;
}

}  // namespace

std::string FormatDateTime(long long wallSeconds, std::string_view datePattern,
                           std::string_view timePattern, bool force24) {
    // Stay well inside the range where seconds and days cannot overflow.
    if (wallSeconds < -400000000000LL || wallSeconds > 400000000000LL) {
        return {};
    }
    Civil c = civilFromSeconds(wallSeconds);
    // The seconds bound above still admits years far outside 100..9999, so the year is checked
    // after conversion.
    if (c.year < 100 || c.year > 9999) {
        return {};
    }
    constexpr std::size_t kMaxPart = 49;  // the 50-byte buffers hold 49 bytes and the NUL
    std::string date;
    if (datePattern.size() >= 3) {
        date = formatPicture(datePattern, c, true, force24);
        // A part longer than 49 bytes is dropped on its own; the other part still appears.
        if (date.size() > kMaxPart) {
            date.clear();
        }
    }
    std::string time;
    if (timePattern.size() >= 3) {
        time = formatPicture(timePattern, c, false, force24);
        if (time.size() > kMaxPart) {
            time.clear();
        }
    }
    // The parts are joined with nothing between them, so any separator must end the date pattern,
    // as the trailing space in FormatServiceTime does.
    return date + time;
}

std::string FormatServiceTime(std::string_view stamp, bool uses24Hour) {
    // The GBK length, not the UTF-8 length, picks the branch, so a stamp with non-ASCII characters
    // is measured in converted bytes.
    if (gbkLength(stamp) == 10) {
        // Adding eight hours turns seconds since the epoch into UTC+8 wall-clock seconds, which
        // FormatDateTime expects.
        long long wall = ReadInt(stamp) + 8 * 3600;
        return FormatDateTime(wall, "yyyy-M-dd ", uses24Hour ? "HH:mm:ss" : "hh:mm:ss");
    }
    return formatMilliseconds(stamp);
}

std::string FormatServiceTime(std::string_view stamp) {
    return FormatServiceTime(stamp, LocaleUses24Hour());
}

bool TimeFormatUses24Hour(std::string_view format) {
    for (std::size_t i = 0; i + 1 < format.size(); ++i) {
        if (format[i] != '%') {
            continue;
        }
        char spec = format[i + 1];
        // E and O modifiers are stepped over, so "%OI" counts like "%I". A modifier at the very
        // end ends the scan.
        if (spec == 'E' || spec == 'O') {
            if (i + 2 >= format.size()) {
                break;
            }
            spec = format[i + 2];
        }
        // Any 12-hour or AM/PM conversion decides false at once. A format without one, including
        // an empty format, counts as 24-hour, and skipping the second % keeps "%%I" from reading
        // as %I.
        if (spec == 'I' || spec == 'l' || spec == 'r' || spec == 'p' || spec == 'P') {
            return false;
        }
        if (spec == '%') {
            ++i;
        }
    }
    return true;
}

bool TimePatternUses24Hour(std::string_view pattern) {
    bool quoted = false;
    for (char c : pattern) {
        // Each apostrophe flips the quoted state, so "''" leaves it as before. Only a lowercase h
        // counts.
        if (c == '\'') {
            quoted = !quoted;
        } else if (!quoted && c == 'h') {
            return false;
        }
    }
    return true;
}

bool LocaleUses24Hour() {
    locale_t locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) {
        return true;  // an unknown locale falls back to C, which uses 24 hours
    }
    // The string from nl_langinfo_l belongs to the locale object, so it is fully scanned before
    // freelocale releases it.
    bool uses24 = TimeFormatUses24Hour(nl_langinfo_l(T_FMT, locale));
    freelocale(locale);
    return uses24;
}

std::string RequestTimestamp(std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    long long ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
    std::time_t seconds = static_cast<std::time_t>(floorDiv(ms, 1000));
    std::tm local{};
    long long offset = 0;
    if (localtime_r(&seconds, &local) != nullptr) {
        // tm_gmtoff is the local offset east of UTC; if localtime_r fails the offset stays 0.
        offset = local.tm_gmtoff;
    }
    // At UTC+8 the offset cancels the eight hours: ms 1700000000123 gives sinceBase 1700000000 and
    // the text "1700000000123".
    long long sinceBase = static_cast<long long>(seconds) + offset - 8 * 3600;
    // Floor division keeps millis in 0..999 for times before 1970, as the %03lld field needs.
    long long millis = ms - floorDiv(ms, 1000) * 1000;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%lld%03lld", sinceBase, millis);
    std::string out = buf;
    while (out.size() < 13) {
        out.push_back('0');
    }
    return out;
}

std::string RequestTimestamp() {
    return RequestTimestamp(std::chrono::system_clock::now());
}

}  // namespace quillet
