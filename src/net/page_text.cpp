#include "net/page_text.h"

#include "net/web_access.h"
#include "text/codepage.h"
#include "text/text_util.h"

namespace quillet {

namespace {

// The value of the first header line of that name, letter case ignored.
std::string headerValue(std::string_view headers, std::string_view name) {
    for (std::string_view line : splitText(headers, "\r\n")) {
        if (line.size() > name.size() && line[name.size()] == ':' &&
            findText(line.substr(0, name.size()), name, 0, true) == 0) {
            return std::string(trimBlanks(line.substr(name.size() + 1)));
        }
    }
    return {};
}

}  // namespace

std::string FetchPageText(std::string_view address) {
    std::string headers;
    const Bytes body = WebAccessObject(address, {.returnedHeaders = &headers});
    return decodePageText(body, headerValue(headers, "Content-Type"));
}

}  // namespace quillet
