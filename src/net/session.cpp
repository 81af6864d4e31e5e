/*
 * Merges a session's cookie pairs into a request's header lines, and collects the Set-Cookie
 * values of a raw header block. Header names match in any letter case. When merging, the request's
 * own Cookie line keeps its pairs, and the session's pairs only add names that line lacks.
 */
#include "net/session.h"

#include <algorithm>

#include "text/text_util.h"

namespace quillet {

namespace {

// "Name:" starts the line, the name in any letter case.
bool startsWithNameIgnoringCase(std::string_view line, std::string_view name) {
    // The size check guarantees the colon's index exists; for "cookie" the line must have ':' at
    // index 6.
    return line.size() > name.size() && line[name.size()] == ':' &&
           EqualsIgnoringAsciiCase(line.substr(0, name.size()), name);
}

// Matches exactly "Cookie;" in any letter case: seven characters, nothing after the semicolon.
bool isEmptyCookieLine(std::string_view line) {
    return line.size() == 7 && line.back() == ';' &&
           EqualsIgnoringAsciiCase(line.substr(0, 6), "cookie");
}

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    // Trims spaces and tabs only; text made only of them gives an empty view.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string_view nameOf(std::string_view pair) {
    // A pair without '=' counts as a name in full.
    return trimmed(pair.substr(0, pair.find('=')));
}

}  // namespace

std::vector<std::string> WithSessionCookies(std::vector<std::string> headerLines,
                                            std::string_view pairs) {
    if (trimmed(pairs).empty()) {
        return headerLines;
    }
    // "Cookie;" is how a request sends an empty Cookie line of its own.
    auto own = std::find_if(headerLines.begin(), headerLines.end(), [](const std::string& line) {
        return startsWithNameIgnoringCase(line, "cookie") || isEmptyCookieLine(line);
    });
    if (own == headerLines.end()) {
        headerLines.push_back("Cookie: " + std::string(trimmed(pairs)));
        return headerLines;
    }
    std::vector<std::string_view> ownNames;
    // Both "Cookie:" and "Cookie;" are seven characters, so substr(7) is the pair list either way.
    for (std::string_view pair : splitText(std::string_view(*own).substr(7), ";")) {
        if (!nameOf(pair).empty()) {
            ownNames.push_back(nameOf(pair));
        }
    }
    std::string added;
    for (std::string_view pair : splitText(pairs, ";")) {
        const std::string_view name = nameOf(pair);
        // Names compare exactly, with case mattering; a session pair whose name the request
        // already sends is left out.
        if (name.empty() || std::find(ownNames.begin(), ownNames.end(), name) != ownNames.end()) {
            continue;
        }
        added.append("; ");
        added.append(trimmed(pair));
    }
    std::string line = isEmptyCookieLine(*own) ? "Cookie:" : *own;
    // Trailing blanks and semicolons are cut so the appended "; " does not double them. "Cookie:
    // a=1; " plus session "b=2" becomes "Cookie: a=1; b=2".
    while (!line.empty() && (line.back() == ' ' || line.back() == ';')) {
        line.pop_back();
    }
    if (trimmed(std::string_view(line).substr(7)).empty()) {
        // An empty line of the request's own: the session's pairs are all there is.
        line = line.substr(0, 7) + " " + added.substr(std::min<std::size_t>(added.size(), 2));
    } else {
        line.append(added);
    }
    *own = std::move(line);
    return headerLines;
}

std::vector<std::string> SetCookieValues(std::string_view rawHeaders) {
    std::vector<std::string> values;
    for (std::string_view line : splitText(rawHeaders, "\r\n")) {
        if (startsWithNameIgnoringCase(line, "set-cookie")) {
            // 11 is the length of "set-cookie:", so the value starts right after the colon.
            values.emplace_back(trimmed(line.substr(11)));
        }
    }
    return values;
}

}  // namespace quillet
