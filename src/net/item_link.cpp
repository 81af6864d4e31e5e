#include "net/item_link.h"

#include <algorithm>
#include <optional>

#include "net/endpoints.h"
#include "text/text_util.h"

namespace quillet {

namespace {

constexpr std::size_t kShortestItemId = 11;
constexpr std::size_t kLongestItemId = 13;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isItemNumber(std::string_view text) {
    return text.size() >= kShortestItemId && text.size() <= kLongestItemId &&
           std::all_of(text.begin(), text.end(), isDigit);
}

// Pasted text often comes with line breaks and full-width spaces around it.
std::string_view trimmed(std::string_view text) {
    for (;;) {
        if (!text.empty() && std::string_view(" \t\r\n").find(text.front()) != kNotFound) {
            text.remove_prefix(1);
        } else if (text.starts_with(kFullWidthSpace)) {
            text.remove_prefix(kFullWidthSpace.size());
        } else if (!text.empty() && std::string_view(" \t\r\n").find(text.back()) != kNotFound) {
            text.remove_suffix(1);
        } else if (text.ends_with(kFullWidthSpace)) {
            text.remove_suffix(kFullWidthSpace.size());
        } else {
            return text;
        }
    }
}

std::string_view withoutTrailingSlash(std::string_view base) {
    while (base.ends_with('/')) {
        base.remove_suffix(1);
    }
    return base;
}

// A link cut into the parts the rule looks at; origin is scheme and authority as written.
struct LinkParts {
    std::string_view origin;
    std::string host;  // lower case, without user and port
    std::string_view path;
    std::string_view query;
};

LinkParts splitLink(std::string_view link) {
    LinkParts parts;
    const std::size_t scheme = link.find("://");
    const std::size_t authorityStart = scheme == kNotFound ? 0 : scheme + 3;
    const std::size_t authorityEnd =
        std::min(link.find_first_of("/?#", authorityStart), link.size());
    parts.origin = link.substr(0, authorityEnd);
    std::string_view host = link.substr(authorityStart, authorityEnd - authorityStart);
    if (const std::size_t at = host.rfind('@'); at != kNotFound) {
        host.remove_prefix(at + 1);
    }
    parts.host = AsciiLower(host.substr(0, host.find(':')));
    std::string_view rest = link.substr(authorityEnd);
    rest = rest.substr(0, rest.find('#'));
    const std::size_t question = rest.find('?');
    parts.path = rest.substr(0, question);
    if (question != kNotFound) {
        parts.query = rest.substr(question + 1);
    }
    return parts;
}

// The value of the query's first parameter named exactly `id` (not shop_id, not ID) that is an
// item number; with anyValue, of the first `id` parameter whatever it holds.
std::optional<std::string_view> idParameter(std::string_view query, bool anyValue = false) {
    std::size_t from = 0;
    while (from <= query.size()) {
        const std::size_t end = std::min(query.find('&', from), query.size());
        const std::string_view pair = query.substr(from, end - from);
        if (pair.starts_with("id=") && (anyValue || isItemNumber(pair.substr(3)))) {
            return pair.substr(3);
        }
        from = end + 1;
    }
    return std::nullopt;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return EqualsIgnoringAsciiCase(a, b);
}

// The address is the configured item page already: scheme and host as configured (host names
// know no letter case), the item page path and an id parameter.
bool isCanonical(std::string_view text, std::string_view base) {
    base = withoutTrailingSlash(base);
    if (base.empty()) {
        return false;
    }
    const LinkParts parts = splitLink(text);
    return equalIgnoringCase(parts.origin, base) && parts.path == "/item.htm" &&
           idParameter(parts.query, true).has_value();
}

bool isTmallHost(const std::string& host, std::string_view tmallBase) {
    for (const std::string_view domain : {"tmall.com", "tmall.hk"}) {
        if (host == domain ||
            (host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.')) {
            return true;
        }
    }
    const std::string configured = splitLink(withoutTrailingSlash(tmallBase)).host;
    return !configured.empty() && host == configured;
}

// The item number a link names: its id parameter, else a mobile page named i<id>.htm.
std::string itemIdOfLink(const LinkParts& parts) {
    if (const auto id = idParameter(parts.query)) {
        return std::string(*id);
    }
    const std::string_view page = parts.path.substr(parts.path.rfind('/') + 1);
    if (page.starts_with('i') && page.ends_with(".htm")) {
        const std::string_view digits = page.substr(1, page.size() - 1 - 4);
        if (isItemNumber(digits)) {
            return std::string(digits);
        }
    }
    return {};
}

// Where a link that starts at `from` ends inside running text: at a blank, a control character,
// a quote or angle bracket, or the first byte of a non-ASCII character (share texts put words
// and emoji right after the link). Trailing sentence punctuation is not part of it.
std::size_t linkEnd(std::string_view text, std::size_t from) {
    std::size_t end = from;
    while (end < text.size()) {
        const auto byte = static_cast<unsigned char>(text[end]);
        if (byte <= 0x20 || byte >= 0x7F ||
            std::string_view("\"'<>`").find(text[end]) != kNotFound) {
            break;
        }
        ++end;
    }
    while (end > from && std::string_view(".,;:!?)]}").find(text[end - 1]) != kNotFound) {
        --end;
    }
    return end;
}

// The start of the next http or https link at or after `from`.
std::size_t nextLink(std::string_view text, std::size_t from) {
    for (std::size_t mark = text.find("://", from); mark != kNotFound;
         mark = text.find("://", mark + 3)) {
        if (mark >= from + 5 && AsciiLower(text.substr(mark - 5, 5)) == "https") {
            return mark - 5;
        }
        if (mark >= from + 4 && AsciiLower(text.substr(mark - 4, 4)) == "http") {
            return mark - 4;
        }
    }
    return kNotFound;
}

ItemLink canonical(std::string_view text, std::string id, std::string_view base) {
    base = withoutTrailingSlash(base);
    if (base.empty()) {
        // Without a configured host there is no page to build: the text goes as typed.
        return {std::string(text), std::move(id)};
    }
    std::string address(base);
    address += "/item.htm?id=";
    address += id;
    return {std::move(address), std::move(id)};
}

}  // namespace

ItemLink ResolveItemLink(std::string_view text, std::string_view taobaoBase,
                         std::string_view tmallBase) {
    const std::string_view typed = trimmed(text);
    // The configured page as typed is fetched byte for byte, so live requests stay as they were.
    if (isCanonical(typed, taobaoBase) || isCanonical(typed, tmallBase)) {
        return {std::string(text), std::string(idParameter(splitLink(typed).query).value_or(""))};
    }
    if (isItemNumber(typed)) {
        return canonical(text, std::string(typed), taobaoBase);
    }
    for (std::size_t start = nextLink(typed, 0); start != kNotFound;) {
        const std::size_t end = linkEnd(typed, start);
        const LinkParts parts = splitLink(typed.substr(start, end - start));
        if (std::string id = itemIdOfLink(parts); !id.empty()) {
            return canonical(text, std::move(id),
                             isTmallHost(parts.host, tmallBase) ? tmallBase : taobaoBase);
        }
        start = nextLink(typed, std::max(end, start + 1));
    }
    return {std::string(text), {}};
}

ItemLink ResolveItemLink(std::string_view text) {
    return ResolveItemLink(text, Endpoint("taobao_item"), Endpoint("tmall_item"));
}

}  // namespace quillet
