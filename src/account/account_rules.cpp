#include "account/account_rules.h"

#include "net/network_settings.h"
#include "text/coding.h"

namespace quillet {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The code unit of "\uXXXX" at `at`, or -1.
long unitAt(std::string_view text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || (text[at + 1] != 'u' && text[at + 1] != 'U')) {
        return -1;
    }
    long unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const int digit = hexValue(text[i]);
        if (digit < 0) {
            return -1;
        }
        unit = unit * 16 + digit;
    }
    return unit;
}

void appendUtf8(std::string& out, unsigned long code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

std::string NickFromCookie(std::string_view value) {
    const std::string text = urlDecode(value, true);
    std::string nick;
    for (std::size_t i = 0; i < text.size();) {
        const long unit = unitAt(text, i);
        if (unit < 0) {
            nick += text[i++];
            continue;
        }
        i += 6;
        if (unit >= 0xD800 && unit < 0xDC00) {
            const long low = unitAt(text, i);
            if (low >= 0xDC00 && low < 0xE000) {
                i += 6;
                appendUtf8(nick, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                continue;
            }
            appendUtf8(nick, 0xFFFD);
        } else if (unit >= 0xDC00 && unit < 0xE000) {
            appendUtf8(nick, 0xFFFD);
        } else {
            appendUtf8(nick, static_cast<unsigned long>(unit));
        }
    }
    return nick;
}

std::optional<int> ParseRequestInterval(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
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
