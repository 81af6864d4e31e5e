/*
 * Builds the lookup service's addresses and the fixed header block of its form posts from the
 * configured base address.
 */
#include "lookup/service.h"

#include "net/endpoints.h"
#include "net/url_split.h"

namespace quillet {

std::string LookupServiceBase() {
    std::string base = Endpoint("lookup_service");
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    return base;
}

std::string ServiceUrl(std::string_view base, std::string_view path) {
    return std::string(base) + std::string(path);
}

std::string ServiceHeaderLines(std::string_view base) {
    std::string lines;
    const auto line = [&lines](std::string_view a, std::string_view b = {}) {
        lines.append(a).append(b).append("\r\n");
    };
    line("Host: ", UrlHost(base, true));
    line("Connection: keep-alive");
    line("Accept: application/json, text/javascript, */*; q=0.01");
    line("Origin: ", base);
    line("X-Requested-With: XMLHttpRequest");
    line(
        "User-Agent: Mozilla/5.0 (Windows NT 6.1; Win64; x64) AppleWebKit/537.36 (KHTML, like "
        "Gecko) Chrome/67.0.3396.99 Safari/537.36");
    line("Content-Type: application/x-www-form-urlencoded; charset=UTF-8");
    // The Referer is the credit page for both posts, the shelf post included.
    line("Referer: ", ServiceUrl(base, kCreditPagePath));
    line("Accept-Language: zh-CN,zh;q=0.9");
    return lines;
}

}  // namespace quillet
