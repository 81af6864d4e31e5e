#include "account/account_rules.h"

#include <utility>

#include "net/network_settings.h"
#include "text/coding.h"

namespace quillet {

namespace {

// The code unit of "\uXXXX" at `at`, or -1.
long unitAt(std::string_view text, std::size_t at) {
    // Needs six characters starting at `at`, and accepts 'U' as well as 'u'.
    if (at + 6 > text.size() || text[at] != '\\' || (text[at + 1] != 'u' && text[at + 1] != 'U')) {
        return -1;
    }
    long unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const int digit = HexDigitValue(static_cast<unsigned char>(text[i]));
        if (digit < 0) {
            return -1;
        }
        unit = unit * 16 + digit;
    }
    return unit;
}

}  // namespace

std::string NickFromCookie(std::string_view value) {
    const std::string text = urlDecode(value, true);
    std::string nick;
    std::string units;  // UTF-16LE code units of the escapes in a row (surrogate pairs span two)
    for (std::size_t i = 0; i < text.size();) {
        const long unit = unitAt(text, i);
        if (unit < 0) {
            // A run of escapes is converted as a whole at the first non-escape character, so a
            // surrogate pair written as two escapes joins up. std::exchange leaves units empty for
            // the next run.
            nick += utf16BytesToText(std::exchange(units, {}));
            nick += text[i++];
            continue;
        }
        units += static_cast<char>(unit & 0xFF);
        units += static_cast<char>(unit >> 8);
        i += 6;
    }
    return nick + utf16BytesToText(units);
}

std::optional<int> ParseRequestInterval(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    // At most seven digits keeps the value under 10,000,000, so the int cannot overflow before the
    // range check. A sign or an inner blank is refused.
    if (text.size() > 7 || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    int value = 0;
    for (char c : text) {
        value = value * 10 + (c - '0');
    }
    if (value > net::kMaxRequestIntervalMs) {
        return std::nullopt;
    }
    return value;
}

}  // namespace quillet
