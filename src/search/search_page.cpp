#include "search/search_page.h"

#include <cctype>

#include "net/endpoints.h"
#include "net/web_access.h"
#include "text/coding.h"

namespace quillet {

std::string SearchPageUrl(std::string_view keyword, int page) {
    return Endpoint("mobile_search") +
           "/search?event_submit_do_new_search_auction=1&_input_charset=utf-8&topSearch=1"
           "&atype=b&searchfrom=1&action=home%3Aredirect_app_action&from=1&q=" +
           urlEncode(keyword, false, true) +
           "&sst=1&n=20&buying=buyitnow&m=api4h5&abtest=14&wlsort=14&page=" + std::to_string(page);
}

long long fetchSearchPage(std::string_view keyword, int page, JsonDocument& document,
                          LoginWall* wall) {
    // A failed request gives the empty text, which parses as nothing: the page counts 0 items.
    const std::string body = WebAccessDirect(SearchPageUrl(keyword, page));
    document.parse(urlDecode(body, true));
    const long long count = document.count("listItem");
    if (wall != nullptr) {
        *wall = count < 1 ? FindLoginWall(body) : LoginWall::None;
    }
    return count;
}

SearchPageFetch FetchSearchPageChecked(std::string_view keyword, int page, JsonDocument& document) {
    std::string status;  // "200 OK", or the failure text of a request that got no answer
    const std::string body = WebAccessDirect(SearchPageUrl(keyword, page), {.statusText = &status});
    SearchPageFetch fetched;
    const bool parsed = document.parse(urlDecode(body, true));
    fetched.count = document.count("listItem");
    // An error status may come with a body that parses, even one with an empty list.
    const bool success = status.size() >= 3 && status[0] == '2' &&
                         std::isdigit(static_cast<unsigned char>(status[1])) != 0 &&
                         std::isdigit(static_cast<unsigned char>(status[2])) != 0;
    fetched.read = parsed && success;
    if (fetched.count < 1) {
        fetched.wall = FindLoginWall(body);
    }
    return fetched;
}

std::string ItemPageAddress(std::string_view itemId) {
    return Endpoint("taobao_item") + "/item.htm?id=" + std::string(itemId);
}

std::string SearchItemPath(long long k, std::string_view member) {
    std::string path = "listItem[" + std::to_string(k - 1) + "].";
    path += member;
    return path;
}

}  // namespace quillet
