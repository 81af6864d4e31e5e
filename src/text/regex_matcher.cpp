/*
 * Runs a regular expression written in script syntax through PCRE2: the pattern is first rewritten
 * where the two syntaxes differ, then matched once or globally against a private copy of the
 * subject. Each match stores groups + 1 begin and end pairs in offsets_, with kUnset for groups
 * that did not take part. execute must run first: matchCount, matchText, subMatch and replace read
 * only the stored offsets, subject and group count, and replace returns empty text unless the last
 * execute succeeded.
 */
#include "text/regex_matcher.h"

// The code-unit width must be defined before pcre2.h so that the unsuffixed names resolve to the
// 8-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>

#include "text/text_util.h"

namespace quillet {
namespace {

// Enough for the system's patterns over megabyte pages, small enough to fail in milliseconds.
constexpr uint32_t kMatchLimit = 2'000'000;
constexpr uint32_t kDepthLimit = 100'000;

// The ECMAScript white space and line terminators, as class items (PCRE2_ALT_BSUX reads
// \uhhhh as script engines do).
constexpr std::string_view kSpaceItems =
    "\\t\\n\\x0b\\f\\r \\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f"
    "\\u205f\\u3000\\ufeff";

// The four line terminators, each a line end of its own: CR LF is two of them, so the place
// between its CR and its LF is a line start and a line end.
constexpr std::string_view kTerminators = "\\n\\r\\u2028\\u2029";

bool isAsciiAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Rewrites the places where PCRE2's reading of a pattern differs from ECMAScript's. No PCRE2
// newline convention counts CR, LF, U+2028 and U+2029 alike, so the multiline anchors become
// lookarounds and "." a class.
std::string translatePattern(std::string_view p, bool multiline) {
    std::string out;
    out.reserve(p.size() + 32);
    bool inClass = false;
    for (std::size_t i = 0; i < p.size(); ++i) {
        char c = p[i];
        // A backslash at the very end of the pattern is not treated as an escape; it is copied by
        // the branches below.
        if (c == '\\' && i + 1 < p.size()) {
            char d = p[++i];
            // \s expands to the script white-space set both inside and outside a class; \S inside
            // a class is passed through unchanged.
            if (d == 's') {
                out += inClass ? std::string(kSpaceItems) : "[" + std::string(kSpaceItems) + "]";
            } else if (d == 'S' && !inClass) {
                out += "[^" + std::string(kSpaceItems) + "]";
            } else if (d == 'v') {
                out += "\\x0b";  // PCRE2's \v is a class of vertical spaces
            } else if (isAsciiAlnum(d) && std::string_view("bBdDwWsSfnrtxuc0123456789").find(d) ==
                                              std::string_view::npos) {
                out.push_back(d);  // an identity escape: the letter itself
            } else {
                out.push_back('\\');
                out.push_back(d);
            }
            continue;
        }
        // Inside a class, only "]" needs tracking; the class rewrites below must not touch class
        // contents.
        if (inClass) {
            if (c == ']') {
                inClass = false;
            }
            out.push_back(c);
        } else if (c == '[') {
            inClass = true;
            out.push_back(c);
            if (i + 1 < p.size() && p[i + 1] == '^') {
                out.push_back(p[++i]);
            }
        } else if (c == '.') {
            // "." excludes only the four terminators, so under PCRE2_UTF it matches any other
            // character, including one outside the BMP.
            out += "[^" + std::string(kTerminators) + "]";
        } else if (c == '^' && multiline) {
            // In "a\r\nb", this matches after the CR and again after the LF.
            out += "(?:\\A|(?<=[" + std::string(kTerminators) + "]))";
        } else if (c == '$' && multiline) {
            // Without multiline, "^" and "$" pass through unchanged, and PCRE2_DOLLAR_ENDONLY
            // makes "$" match only at the very end.
            out += "(?=[" + std::string(kTerminators) + "]|\\z)";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

struct CodeDeleter {
    void operator()(pcre2_code* p) const { pcre2_code_free(p); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* p) const { pcre2_match_data_free(p); }
};
struct ContextDeleter {
    void operator()(pcre2_match_context* p) const { pcre2_match_context_free(p); }
};
struct JitStackDeleter {
    void operator()(pcre2_jit_stack* p) const { pcre2_jit_stack_free(p); }
};

pcre2_jit_stack* threadJitStack() {
    // One stack per thread, created on first use, starting at 64 KiB and allowed to grow to 4 MiB.
    // If creation fails, nullptr is returned and matching runs on PCRE2's default JIT stack.
    thread_local std::unique_ptr<pcre2_jit_stack, JitStackDeleter> stack(
        pcre2_jit_stack_create(64 * 1024, 4 * 1024 * 1024, nullptr));
    return stack.get();
}

// Length of the UTF-8 character at pos (1 for an invalid byte).
std::size_t charLength(std::string_view s, std::size_t pos) {
    std::size_t len = 1;
    // Counts the following bytes until isCharStart accepts one, never reading past the end.
    while (pos + len < s.size() && !isCharStart(s[pos + len])) {
        ++len;
    }
    return len;
}

}  // namespace

bool RegexMatcher::execute(std::string_view pattern, std::string_view subject, bool caseSensitive,
                           bool multiline, bool global, bool quoteMarker) {
    // All state is cleared before anything can fail, so a failed call leaves no matches and makes
    // replace return empty text.
    offsets_.clear();
    groups_ = 0;
    count_ = 0;
    valid_ = false;
    pattern_ = quoteMarker ? resolveQuoteMarker(pattern) : std::string(pattern);
    subject_ = std::string(subject);

    // PCRE2_MATCH_INVALID_UTF lets a subject with bad UTF-8 be searched instead of rejected.
    // PCRE2_ALLOW_EMPTY_CLASS lets "[]" match nothing, and PCRE2_MATCH_UNSET_BACKREF makes a
    // reference to an unset group match the empty string.
    uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_ALT_BSUX |
                       PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF | PCRE2_DOLLAR_ENDONLY;
    if (!caseSensitive) {
        options |= PCRE2_CASELESS;
    }
    std::string translated = translatePattern(pattern_, multiline);
    std::unique_ptr<pcre2_compile_context, decltype(&pcre2_compile_context_free)> compileContext(
        pcre2_compile_context_create(nullptr), &pcre2_compile_context_free);
    if (!compileContext) {
        return false;
    }
    pcre2_set_newline(compileContext.get(), PCRE2_NEWLINE_ANYCRLF);
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    std::unique_ptr<pcre2_code, CodeDeleter> code(
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.data()), translated.size(), options,
                      &errorCode, &errorOffset, compileContext.get()));
    if (!code) {
        return false;
    }
    // The result is ignored: if JIT compilation is not possible, pcre2_match uses the interpreter.
    pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);

    std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
        pcre2_match_data_create_from_pattern(code.get(), nullptr));
    std::unique_ptr<pcre2_match_context, ContextDeleter> context(
        pcre2_match_context_create(nullptr));
    if (!data || !context) {
        return false;
    }
    // Going past either limit makes pcre2_match fail, and the loop then discards all matches and
    // returns false.
    pcre2_set_match_limit(context.get(), kMatchLimit);
    pcre2_set_depth_limit(context.get(), kDepthLimit);
    if (pcre2_jit_stack* stack = threadJitStack()) {
        pcre2_jit_stack_assign(context.get(), nullptr, stack);
    }

    uint32_t groups = 0;
    // The capture count excludes group 0, so each match stores groups + 1 pairs.
    pcre2_pattern_info(code.get(), PCRE2_INFO_CAPTURECOUNT, &groups);
    groups_ = groups;

    const auto* text = reinterpret_cast<PCRE2_SPTR>(subject_.data());
    std::size_t offset = 0;
    // Using <= allows a last empty match at the end of the subject.
    while (offset <= subject_.size()) {
        int rc =
            pcre2_match(code.get(), text, subject_.size(), offset, 0, data.get(), context.get());
        if (rc == PCRE2_ERROR_NOMATCH) {
            break;
        }
        if (rc < 0) {
            offsets_.clear();  // a limit or another failure: no collection
            count_ = 0;
            return false;
        }
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
        for (uint32_t g = 0; g <= groups; ++g) {
            bool set = g < static_cast<uint32_t>(rc) && ovector[2 * g] != PCRE2_UNSET;
            offsets_.push_back(set ? ovector[2 * g] : kUnset);
            offsets_.push_back(set ? ovector[2 * g + 1] : kUnset);
        }
        ++count_;
        std::size_t matchBegin = ovector[0];
        std::size_t matchEnd = ovector[1];
        if (!global) {
            break;
        }
        // After an empty match the search goes on one character further, as script engines do.
        offset = matchEnd;
        // For example, "x*" on "ab" matches empty at 0, 1 and 2, giving three matches; after the
        // match at 2 the end is reached and the loop stops.
        if (matchEnd == matchBegin) {
            if (matchEnd >= subject_.size()) {
                break;
            }
            // Stepping a whole UTF-8 character keeps the next search from starting in the middle
            // of one.
            offset += charLength(subject_, matchEnd);
        }
    }
    valid_ = true;
    return true;
}

long long RegexMatcher::matchCount() const {
    return static_cast<long long>(count_);
}

std::string RegexMatcher::matchText(long long match) const {
    // Matches are numbered from 1, and group 0 is the whole match.
    return piece(match, 0);
}

std::string RegexMatcher::subMatch(long long match, long long group) const {
    // Groups count from 1: group 0 is out of range like any other, not the whole match.
    return group < 1 ? std::string() : piece(match, group);
}

std::string RegexMatcher::piece(long long match, long long group) const {
    // An out-of-range match, an out-of-range group and an unset group all give empty text, just as
    // an empty match does.
    if (match < 1 || match > matchCount() || group < 0) {
        return {};
    }
    auto n = static_cast<std::size_t>(match - 1);
    auto g = static_cast<std::size_t>(group);
    if (g > groups_ || begin(n, g) == kUnset) {
        return {};
    }
    return subject_.substr(begin(n, g), end(n, g) - begin(n, g));
}

long long RegexMatcher::subMatchCount() const {
    // Reports the group count only after at least one match; with no match it is 0 even when the
    // pattern has groups.
    return count_ == 0 ? 0 : static_cast<long long>(groups_);
}

std::string RegexMatcher::pattern() const {
    return pattern_;
}

// Rebuilds the subject by copying the text between matches and expanding the replacement at each
// match: $$, $&, $`, $' and group numbers are expanded, and a "$" at the very end stays literal.
std::string RegexMatcher::replace(std::string_view replacement) const {
    if (!valid_) {
        return {};
    }
    std::string out;
    std::size_t copied = 0;
    const std::size_t groups = groups_;
    for (std::size_t k = 0; k < count_; ++k) {
        const std::size_t matchBegin = begin(k, 0);
        const std::size_t matchEnd = end(k, 0);
        out.append(subject_, copied, matchBegin - copied);
        for (std::size_t i = 0; i < replacement.size(); ++i) {
            char c = replacement[i];
            if (c != '$' || i + 1 >= replacement.size()) {
                out.push_back(c);
                continue;
            }
            char d = replacement[i + 1];
            if (d == '$') {
                out.push_back('$');
                ++i;
            } else if (d == '&') {
                out.append(subject_, matchBegin, matchEnd - matchBegin);
                ++i;
            } else if (d == '`') {
                out.append(subject_, 0, matchBegin);
                ++i;
            } else if (d == '\'') {
                out.append(subject_, matchEnd);
                ++i;
            } else if (d >= '0' && d <= '9') {
                std::size_t n = static_cast<std::size_t>(d - '0');
                std::size_t used = 1;
                // Two digits are used only when they name an existing group. With 3 groups, "$12"
                // is group 1 followed by "2".
                if (i + 2 < replacement.size() && replacement[i + 2] >= '0' &&
                    replacement[i + 2] <= '9') {
                    std::size_t nn = n * 10 + static_cast<std::size_t>(replacement[i + 2] - '0');
                    if (nn >= 1 && nn <= groups) {
                        n = nn;
                        used = 2;
                    }
                }
                // $0, or a number beyond the groups, stays literal: the "$" is written here and
                // the digit on the next pass. An unset group adds nothing.
                if (n >= 1 && n <= groups) {
                    if (begin(k, n) != kUnset) {
                        out.append(subject_, begin(k, n), end(k, n) - begin(k, n));
                    }
                    i += used;
                } else {
                    out.push_back(c);
                }
            } else {
                out.push_back(c);
            }
        }
        copied = matchEnd;
    }
    // The text after the last match is appended; with no matches, the result is the subject
    // unchanged.
    out.append(subject_, copied);
    return out;
}

}  // namespace quillet
