/*
 * Converts text between byte code pages and UTF-16 through ICU converters, and decodes response
 * bodies to UTF-8. Each conversion goes from bytes to UTF-16 (toUnicode) and back to bytes
 * (fromUnicode), and opens its own converter for that one call. codePageName maps code-page
 * numbers to ICU names, and icuName maps charset names as pages write them. decodePageText takes
 * the charset from the Content-Type value, then from a meta tag in the first 1024 bytes, and
 * otherwise keeps valid UTF-8 or reads the body as GBK.
 */
#include "text/codepage.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <memory>
#include <string>

#include "text/text_util.h"

namespace quillet {
namespace {

// Lets unique_ptr close the ICU converter, so every return path below releases it.
struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// Only A to Z change; every other byte, including bytes above 0x7F, stays as it is.
std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// Page charsets that name GBK's subset or older aliases all decode as GBK, which maps 0x80 to
// the euro sign as code page 936 does.
std::string icuName(std::string_view charset) {
    // Compared lower-cased, so "GB2312" and "gb2312" both become GBK; any other name comes back
    // lower-cased for ICU to resolve, e.g. "Big5" becomes "big5".
    std::string name = lowerAscii(charset);
    if (name == "gbk" || name == "gb2312" || name == "gb_2312-80" || name == "x-gbk" ||
        name == "cp936" || name == "936" || name == "euc-cn") {
        return "GBK";
    }
    return name;
}

// The ANSI code page is taken as UTF-8 here; any other number becomes "windows-<n>", e.g. 1252
// gives "windows-1252", and a name ICU does not know makes openConverter fail.
std::string codePageName(int codePage) {
    switch (codePage) {
        case kCodePageAnsi:
        case kCodePageUtf8:
            return "UTF-8";
        case kCodePageGbk:
            return "GBK";
        case 1200:
            return "UTF-16LE";
        case 1201:
            return "UTF-16BE";
        default:
            return "windows-" + std::to_string(codePage);
    }
}

// Null when ICU cannot open the name; the callers turn that into an empty result.
Converter openConverter(const std::string& name) {
    UErrorCode status = U_ZERO_ERROR;
    Converter conv(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status)) {
        return nullptr;
    }
    return conv;
}

// Invalid input becomes U+FFFD (ICU's MBCS converters would otherwise give U+001A for some).
void toUCallback(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                 UConverterCallbackReason reason, UErrorCode* err) {
    // Only the reasons up to UCNV_IRREGULAR (unassigned, illegal, irregular bytes) are replaced;
    // the reset, close and clone calls pass through untouched.
    if (reason > UCNV_IRREGULAR) {
        return;
    }
    *err = U_ZERO_ERROR;
    // With the error cleared above, the conversion goes on past the bad bytes, and one U+FFFD
    // takes their place.
    const UChar replacement = 0xFFFD;
    ucnv_cbToUWriteUChars(args, &replacement, 1, 0, err);
}

bool toUnicode(std::string_view bytes, const std::string& name, std::u16string& out) {
    Converter conv = openConverter(name);
    if (!conv) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(conv.get(), toUCallback, nullptr, nullptr, nullptr, &status);
    // The size is only a first guess; a longer result is caught by the overflow retry below.
    out.assign(bytes.size() + 1, u'\0');
    status = U_ZERO_ERROR;
    int32_t len = ucnv_toUChars(conv.get(), reinterpret_cast<UChar*>(out.data()),
                                static_cast<int32_t>(out.size()), bytes.data(),
                                static_cast<int32_t>(bytes.size()), &status);
    // On overflow ICU still reports the full length it needs, so one retry with len + 1 units
    // fits, e.g. a result of 12 units retries with 13.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<std::size_t>(len) + 1, u'\0');
        status = U_ZERO_ERROR;
        len = ucnv_toUChars(conv.get(), reinterpret_cast<UChar*>(out.data()),
                            static_cast<int32_t>(out.size()), bytes.data(),
                            static_cast<int32_t>(bytes.size()), &status);
    }
    if (U_FAILURE(status)) {
        out.clear();
        return false;
    }
    // len leaves out the terminator, so the extra unit is dropped here.
    out.resize(static_cast<std::size_t>(len));
    return true;
}

std::string fromUnicode(std::u16string_view wide, const std::string& name) {
    Converter conv = openConverter(name);
    if (!conv) {
        return {};
    }
    UErrorCode status = U_ZERO_ERROR;
    // Into UTF-8 the substitute is U+FFFD; into any other code page it is "?".
    if (name == "UTF-8") {
        // An unpaired surrogate is invalid input, not an unmappable character.
        ucnv_setSubstString(conv.get(), u"\uFFFD", 1, &status);
    } else {
        ucnv_setSubstChars(conv.get(), "?", 1, &status);
    }
    status = U_ZERO_ERROR;
    std::string out(wide.size() * 3 + 4, '\0');  // UTF-8 needs at most 3 bytes a unit
    int32_t len = ucnv_fromUChars(conv.get(), out.data(), static_cast<int32_t>(out.size()),
                                  reinterpret_cast<const UChar*>(wide.data()),
                                  static_cast<int32_t>(wide.size()), &status);
    // The same retry as in toUnicode, for a target that needs more than three bytes a unit.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<std::size_t>(len) + 1, '\0');
        status = U_ZERO_ERROR;
        len = ucnv_fromUChars(conv.get(), out.data(), static_cast<int32_t>(out.size()),
                              reinterpret_cast<const UChar*>(wide.data()),
                              static_cast<int32_t>(wide.size()), &status);
    }
    // Any failure that remains gives the empty text rather than a partial one.
    if (U_FAILURE(status)) {
        return {};
    }
    out.resize(static_cast<std::size_t>(len));
    return out;
}

// The charset parameter of a Content-Type value, without quotes.
std::string_view contentTypeCharset(std::string_view contentType) {
    // The search ignores case, so "Charset=" is found; pos + 8 skips "charset=". For example,
    // text/html; charset="gb2312" yields gb2312 once the opening quote is dropped and the scan
    // stops at the closing one.
    std::size_t pos = findText(contentType, "charset=", 0, true);
    if (pos == kNotFound) {
        return {};
    }
    std::string_view rest = contentType.substr(pos + 8);
    if (rest.starts_with('"') || rest.starts_with('\'')) {
        rest.remove_prefix(1);
    }
    std::size_t end = 0;
    // The name ends at a semicolon, a quote, a space or a tab, or at the end of the value.
    while (end < rest.size() && rest[end] != ';' && rest[end] != '"' && rest[end] != '\'' &&
           rest[end] != ' ' && rest[end] != '\t') {
        ++end;
    }
    return rest.substr(0, end);
}

bool isWordByte(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isLineBreak(char c) {
    return c == '\n' || c == '\r';
}

// The first match of <meta.+?charset=[^\w]?([-\w]+) (case-insensitive, "." not crossing a line
// break), group 1. Hand-written so that the code-page layer needs no regex engine.
std::string_view metaCharset(std::string_view head) {
    // Tries each <meta in turn, case-insensitively, and moves on to the next tag when this one's
    // line holds no usable charset=.
    for (std::size_t meta = findText(head, "<meta", 0, true); meta != kNotFound;
         meta = findText(head, "<meta", meta + 1, true)) {
        std::size_t from = meta + 5;
        // At least one character between "<meta" and "charset=", all on the same line.
        for (std::size_t at = from + 1; at + 8 <= head.size(); ++at) {
            // Checking the byte before at stops the scan once a match would cross a line: for
            // "<meta\ncharset=x" the first check already sees \n and gives up on this tag.
            if (isLineBreak(head[at - 1])) {
                break;
            }
            // Compares just the eight bytes at at; findText returns 0 only when they read charset=
            // in any case.
            if (findText(head.substr(at, 8), "charset=", 0, true) != 0) {
                continue;
            }
            std::size_t pos = at + 8;
            auto nameAt = [&](std::size_t p) {
                std::size_t end = p;
                while (end < head.size() && (isWordByte(head[end]) || head[end] == '-')) {
                    ++end;
                }
                return head.substr(p, end - p);
            };
            // [^\w]? is greedy: it takes one non-word byte ("-" and quotes included) first.
            std::string_view name;
            // For charset="utf-8 the quote is skipped; when neither reading gives a name, e.g. a
            // quote followed by a space, the scan goes on along the same line.
            if (pos < head.size() && !isWordByte(head[pos])) {
                name = nameAt(pos + 1);
            }
            if (name.empty()) {
                name = nameAt(pos);
            }
            if (!name.empty()) {
                return name;
            }
        }
    }
    return {};
}

}  // namespace

std::u16string toWide(std::string_view bytes, int codePage) {
    std::u16string out;
    toUnicode(bytes, codePageName(codePage), out);
    return out;
}

std::string fromWide(std::u16string_view wide, int codePage) {
    return fromUnicode(wide, codePageName(codePage));
}

std::string gbkToUtf8(std::string_view gbk) {
    return fromWide(toWide(gbk, kCodePageGbk), kCodePageUtf8);
}

// Characters GBK cannot hold come out as "?", since fromUnicode uses that substitute for every
// target except UTF-8.
std::string utf8ToGbk(std::string_view utf8) {
    return fromWide(toWide(utf8, kCodePageUtf8), kCodePageGbk);
}

// Checks the well-formed UTF-8 byte ranges. Lead bytes C0, C1 and F5 to FF are refused, and the
// lo/hi bounds on the second byte reject overlong forms after E0 and F0, surrogates after ED, and
// code points above U+10FFFF after F4.
bool isValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        unsigned char lo = 0x80;
        unsigned char hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            if (b == 0xE0) {
                lo = 0xA0;
            } else if (b == 0xED) {
                hi = 0x9F;
            }
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            if (b == 0xF0) {
                lo = 0x90;
            } else if (b == 0xF4) {
                hi = 0x8F;
            }
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is invalid, e.g. a lone E4 as the last byte.
        if (i + len > n) {
            return false;
        }
        auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        if (b1 < lo || b1 > hi) {
            return false;
        }
        for (std::size_t k = 2; k < len; ++k) {
            auto bk = static_cast<unsigned char>(bytes[i + k]);
            if (bk < 0x80 || bk > 0xBF) {
                return false;
            }
        }
        i += len;
    }
    return true;
}

// Valid text is only copied, skipping both ICU passes; otherwise the to-Unicode callback turns
// each invalid sequence into U+FFFD.
std::string sanitizeUtf8(std::string_view bytes) {
    if (isValidUtf8(bytes)) {
        return std::string(bytes);
    }
    return fromWide(toWide(bytes, kCodePageUtf8), kCodePageUtf8);
}

bool decodeCharset(std::string_view bytes, std::string_view charset, std::string& out) {
    // UTF-8 names are handled by sanitizeUtf8 so their bad bytes get the same replacement; a name
    // ICU does not know makes toUnicode fail, and out stays as it was.
    std::string name = icuName(charset);
    if (name.empty()) {
        return false;
    }
    if (name == "utf-8" || name == "utf8") {
        out = sanitizeUtf8(bytes);
        return true;
    }
    std::u16string wide;
    if (!toUnicode(bytes, name, wide)) {
        return false;
    }
    out = fromUnicode(wide, "UTF-8");
    return true;
}

// Decides first whether the body can stay as it is, so the common valid-UTF-8 case moves the
// string instead of copying it.
std::string decodePageText(std::string&& body, std::string_view contentType) {
    // The charset the copying form would use: the first declared one it knows. Valid UTF-8
    // under UTF-8 or under no known charset comes out unchanged.
    std::string name = icuName(contentTypeCharset(contentType));
    if (name.empty()) {
        name = icuName(metaCharset(std::string_view(body).substr(0, 1024)));
    }
    if ((name.empty() || name == "utf-8" || name == "utf8") && isValidUtf8(body)) {
        return std::move(body);
    }
    // body is still intact here, because it is moved only in the branch above.
    return decodePageText(std::string_view(body), contentType);
}

// A declared charset that ICU does not know falls through to the next source, so a header naming
// an unknown charset followed by a meta tag saying gbk decodes as GBK.
std::string decodePageText(std::string_view body, std::string_view contentType) {
    std::string out;
    std::string_view declared = contentTypeCharset(contentType);
    if (!declared.empty() && decodeCharset(body, declared, out)) {
        return out;
    }
    declared = metaCharset(body.substr(0, 1024));
    if (!declared.empty() && decodeCharset(body, declared, out)) {
        return out;
    }
    if (isValidUtf8(body)) {
        return std::string(body);
    }
    // The last resort cannot fail: bytes that are invalid in GBK become U+FFFD.
    return gbkToUtf8(body);
}

}  // namespace quillet
