/*
 * Handles URL escaping and unescaping, script-style string unescaping and a few text helpers, all
 * in UTF-8 and reaching GBK or UTF-16 only through the code-page layer. unescapeUnicode reads the
 * text as the body of a quoted literal with readStringLiteral and then resolves percent escapes
 * with scriptUnescape. When that gives nothing, it reads the bytes as UTF-16LE instead. urlEncode
 * and urlDecode choose UTF-8 or GBK bytes on each call.
 */
#include "text/coding.h"

#include <string>

#include "text/codepage.h"
#include "text/text_util.h"

namespace quillet {
namespace {

// Returns -1 for any unit that is not a hex digit, which every caller below tests before using the
// value.
int hexValue(char16_t c) {
    return HexDigitValue(c);
}

const char kHexDigits[] = "0123456789ABCDEF";

// The marks unescapeUnicode uses while it works.
constexpr std::string_view kLineMark = "{$}";
// Apostrophes are swapped for this mark while the text is read as a single-quoted literal, so a '
// never ends it; a U+2019 already present also comes back as ' at the end.
constexpr std::string_view kApostropheMark = "\xE2\x80\x99";  // U+2019

// The body of a single-quoted script string literal with its backslash escapes resolved.
// Returns false where the literal would not compile.
bool readStringLiteral(std::u16string_view body, std::u16string& out) {
    out.clear();
    out.reserve(body.size());
    // Works on UTF-16 units; a raw line break makes the literal invalid, which sends
    // unescapeUnicode to its fallback.
    for (std::size_t i = 0; i < body.size(); ++i) {
        char16_t c = body[i];
        if (c == u'\n' || c == u'\r') {
            return false;
        }
        if (c != u'\\') {
            out.push_back(c);
            continue;
        }
        if (++i == body.size()) {
            return false;  // the backslash would escape the closing quote
        }
        c = body[i];
        switch (c) {
            case u'n':
                out.push_back(u'\n');
                break;
            case u't':
                out.push_back(u'\t');
                break;
            case u'r':
                out.push_back(u'\r');
                break;
            case u'b':
                out.push_back(u'\b');
                break;
            case u'f':
                out.push_back(u'\f');
                break;
            case u'v':
                out.push_back(u'\v');
                break;
            case u'\n':
            case u'\r':
                return false;
            case u'x':
                // \x needs two hex digits after it; otherwise only the x is kept, so \xg gives xg.
                if (i + 2 < body.size() && hexValue(body[i + 1]) >= 0 &&
                    hexValue(body[i + 2]) >= 0) {
                    out.push_back(
                        static_cast<char16_t>(hexValue(body[i + 1]) * 16 + hexValue(body[i + 2])));
                    i += 2;
                } else {
                    out.push_back(u'x');
                }
                break;
            default:
                if (c >= u'0' && c <= u'7') {
                    // Up to three octal digits, the value staying below 256.
                    int value = c - u'0';
                    // The first digit sets the count: 0 to 3 allow three digits (\377 is 255), 4
                    // to 7 only two, so \400 reads as \40 followed by 0.
                    std::size_t maxDigits = c <= u'3' ? 3 : 2;
                    std::size_t digits = 1;
                    while (digits < maxDigits && i + 1 < body.size() && body[i + 1] >= u'0' &&
                           body[i + 1] <= u'7') {
                        value = value * 8 + (body[++i] - u'0');
                        ++digits;
                    }
                    out.push_back(static_cast<char16_t>(value));
                } else {
                    // Any other escaped character stands for itself, e.g. \q gives q.
                    out.push_back(c);
                }
        }
    }
    return true;
}

// The script unescape function: %uXXXX and %XX, any other "%" kept.
std::u16string scriptUnescape(std::u16string_view in) {
    std::u16string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        char16_t c = in[i];
        if (c == u'%') {
            // %uXXXX is tried before %XX, so %u0041 gives A; a % followed by anything else, e.g.
            // %zz, stays as written.
            if (i + 5 < in.size() && in[i + 1] == u'u' && hexValue(in[i + 2]) >= 0 &&
                hexValue(in[i + 3]) >= 0 && hexValue(in[i + 4]) >= 0 && hexValue(in[i + 5]) >= 0) {
                out.push_back(
                    static_cast<char16_t>((hexValue(in[i + 2]) << 12) | (hexValue(in[i + 3]) << 8) |
                                          (hexValue(in[i + 4]) << 4) | hexValue(in[i + 5])));
                i += 5;
                continue;
            }
            if (i + 2 < in.size() && hexValue(in[i + 1]) >= 0 && hexValue(in[i + 2]) >= 0) {
                out.push_back(
                    static_cast<char16_t>(hexValue(in[i + 1]) * 16 + hexValue(in[i + 2])));
                i += 2;
                continue;
            }
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace

std::string urlEncode(std::string_view text, bool keepUnreserved, bool utf8) {
    if (text.empty()) {
        return {};
    }
    // With utf8 false the text is escaped as GBK bytes, so a Chinese character yields two escapes
    // instead of three.
    std::string bytes = utf8 ? std::string(text) : utf8ToGbk(text);
    std::string out;
    out.reserve(bytes.size() * 3);
    for (char ch : bytes) {
        auto b = static_cast<unsigned char>(ch);
        // keepUnreserved keeps only letters, digits, - and .; everything else, _ and ~ included,
        // is escaped, e.g. "a b" becomes a%20b.
        bool keep = keepUnreserved && (ch == '-' || ch == '.' || (ch >= '0' && ch <= '9') ||
                                       (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'));
        if (keep) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHexDigits[b >> 4]);
            out.push_back(kHexDigits[b & 0x0F]);
        }
    }
    return out;
}

int HexDigitValue(char32_t c) {
    if (c >= U'0' && c <= U'9') {
        return static_cast<int>(c - U'0');
    }
    if (c >= U'a' && c <= U'f') {
        return static_cast<int>(c - U'a' + 10);
    }
    if (c >= U'A' && c <= U'F') {
        return static_cast<int>(c - U'A' + 10);
    }
    return -1;
}

std::string urlDecode(std::string_view text, bool utf8) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs both hex digits; a bare or malformed % is copied as it is.
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            int value = hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]);
            // %00 is dropped instead of putting a zero byte into the text.
            if (value != 0) {
                bytes.push_back(static_cast<char>(value));
            }
            i += 2;
        } else {
            bytes.push_back(text[i]);
        }
    }
    // Only the UTF-8 path can return the bytes unchanged; GBK bytes always pass through ICU.
    if (utf8 && isValidUtf8(bytes)) {
        return bytes;  // no second copy of a large answer
    }
    return utf8 ? sanitizeUtf8(bytes) : gbkToUtf8(bytes);
}

std::string unescapeUnicode(std::string_view text) {
    // CRLF pairs hide behind {$} while the text is read as a literal, where a raw break would make
    // it invalid; any other line break still leads to the fallback.
    std::string prepared = replaceText(text, "\r\n", kLineMark);
    if (prepared.starts_with('\r')) {
        prepared.erase(0, 1);
    }
    prepared = replaceText(prepared, "\\u", "%u");
    prepared = replaceText(prepared, "'", kApostropheMark);

    std::u16string literal;
    std::string candidate;
    if (readStringLiteral(toWide(prepared, kCodePageUtf8), literal)) {
        candidate = fromWide(scriptUnescape(literal), kCodePageUtf8);
    }
    // An empty result, from an invalid literal or from empty input, falls back to reading the
    // prepared bytes as UTF-16LE.
    if (candidate.empty()) {
        candidate = utf16BytesToText(prepared);
    }
    candidate = replaceText(candidate, kApostropheMark, "'");
    return replaceText(candidate, kLineMark, "\r\n");
}

std::string utf16BytesToText(std::string_view bytes) {
    return fromWide(toWide(bytes, 1200), kCodePageUtf8);
}

std::string textAfterLast(std::string_view text, std::string_view marker, long long start,
                          bool ignoreCase) {
    // Finds the last marker that ends at or before start, or anywhere when start is outside 1 to
    // size - 1, and returns everything after it up to the end of the text.
    if (marker.empty() || marker.size() > text.size()) {
        return {};
    }
    std::size_t limit = text.size();
    if (start > 0 && static_cast<unsigned long long>(start) < text.size()) {
        limit = static_cast<std::size_t>(start);
    }
    if (marker.size() > limit) {
        return {};
    }
    std::size_t pos = findLastText(text, marker, limit - marker.size(), ignoreCase);
    if (pos == kNotFound) {
        return {};
    }
    return std::string(text.substr(pos + marker.size()));
}

std::string padZeros(std::string_view text, long long width) {
    // A width no larger than the text leaves it unchanged; padZeros("7", 3) gives "007".
    if (width <= 0 || static_cast<unsigned long long>(width) <= text.size()) {
        return std::string(text);
    }
    std::string out(static_cast<std::size_t>(width) - text.size(), '0');
    out.append(text);
    return out;
}

std::string replaceMany(std::string_view text, std::initializer_list<ReplacePair> pairs,
                        std::optional<long long> count, long long start, bool caseSensitive) {
    // start counts from 1, so 1 or less begins at the first byte; a negative count means every
    // match, as no count does. The pairs apply in order, so a later pair also sees what an earlier
    // one inserted.
    std::size_t from = start > 1 ? static_cast<std::size_t>(start - 1) : 0;
    long long limit = count.has_value() ? (*count < 0 ? -1 : *count) : -1;
    std::string out(text);
    for (const ReplacePair& pair : pairs) {
        out = replaceText(out, pair.find, pair.with, from, !caseSensitive, limit);
    }
    return out;
}

}  // namespace quillet
