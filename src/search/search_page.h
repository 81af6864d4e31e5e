#pragma once
// One page of the marketplace's mobile search, the query that the ranking list, the rank
// finders and the paid-placement list all build on.

#include <string>
#include <string_view>

#include "net/login_wall.h"
#include "text/json_document.h"

namespace quillet {

// Items a search page asks for (n=20 in the query).
inline constexpr int kSearchPageSize = 20;

// The address of one search page: every byte of the keyword's UTF-8 form escaped.
std::string SearchPageUrl(std::string_view keyword, int page);

// Fetches one page with a plain GET and parses it into document (its previous content is
// discarded). Returns the count of "listItem": below 1 when the request failed, the answer is
// not JSON or holds no items. When it holds no items and wall is given, wall receives what the
// body is instead (LoginWall::None for anything but a login or verification page). Throws
// StopRequested only when the calling job is stopped.
long long fetchSearchPage(std::string_view keyword, int page, JsonDocument& document,
                          LoginWall* wall = nullptr);

// What became of one page's request, for callers that must tell a page the search has no
// items for from a page they could not read.
struct SearchPageFetch {
    long long count = 0;  // as fetchSearchPage returns it
    // The request got a 2xx answer whose body is JSON. A page without items is read all the
    // same when this holds: the search has run out of results.
    bool read = false;
    LoginWall wall = LoginWall::None;  // what the body is instead, when it held no items
};

// fetchSearchPage that also says whether the page could be read. Throws StopRequested only
// when the calling job is stopped.
SearchPageFetch FetchSearchPageChecked(std::string_view keyword, int page, JsonDocument& document);

// The marketplace's item page for an item ID, as the result lists' menus open it: the ID is
// appended unchanged.
std::string ItemPageAddress(std::string_view itemId);

// The path of one member of the item at 1-based position k: listItem[k-1].member.
std::string SearchItemPath(long long k, std::string_view member);

}  // namespace quillet
