/*
 * Supplies the verb lookup, the text search and the header completion the request operations
 * share; CompleteDefaultHeaders only appends, so the caller's own lines keep their place ahead of
 * the defaults.
 */
#include "net/web_access_common.h"

#include <array>

#include "text/text_util.h"

namespace quillet::net {

std::string_view VerbOf(int method) {
    static constexpr std::array<std::string_view, 8> kVerbs = {
        "GET", "POST", "HEAD", "PUT", "OPTIONS", "DELETE", "TRACE", "CONNECT"};
    // Example: 1 gives POST; 8 or -1 give GET.
    return method >= 0 && method < 8 ? kVerbs[static_cast<std::size_t>(method)] : kVerbs[0];
}

bool ContainsText(std::string_view text, std::string_view needle, bool ignoreCase) {
    return findText(text, needle, 0, ignoreCase) != kNotFound;
}

void CompleteDefaultHeaders(std::string& headers, std::string_view url, int method,
                            std::string_view userAgent) {
    // An empty text gets Accept without a leading line break; each later default starts with CR
    // LF, so the text never ends in one.
    if (headers.empty()) {
        headers = "Accept: */*";
    } else if (!ContainsText(headers, "Accept:", false)) {
        headers += "\r\nAccept: */*";
    }
    if (!ContainsText(headers, "Referer:", false)) {
        headers += "\r\nReferer: ";
        headers += url;
    }
    if (!ContainsText(headers, "Accept-Language:", false)) {
        headers += "\r\nAccept-Language: zh-cn";
    }
    if (!userAgent.empty() && !ContainsText(headers, "User-Agent:", false)) {
        headers += "\r\nUser-Agent: ";
        headers += userAgent;
    }
    if (method == 1 && !ContainsText(headers, "Content-Type:", false)) {
        headers += "\r\nContent-Type: application/x-www-form-urlencoded";
    }
}

}  // namespace quillet::net
