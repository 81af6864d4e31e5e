/*
 * Hands a keyword's search pages to a visitor strictly in page order, either fetching each page on
 * the calling thread or through an OrderedFetcher that keeps several requests running and gives
 * the results back by index. Both paths end at the first page whose body is a login or
 * verification wall and return that wall. They end quietly when the visitor returns false.
 */
#include "search/page_fetcher.h"

#include <algorithm>
#include <string>

#include "net/ordered_fetcher.h"
#include "search/search_page.h"

namespace quillet {

namespace {

// One document is reused for every page, as fetchSearchPage discards its previous content.
LoginWall fetchInTurn(std::string_view keyword, int pageCount, const SearchPageVisitor& visit) {
    JsonDocument document;
    for (int page = 1; page <= pageCount; ++page) {
        LoginWall wall = LoginWall::None;
        const long long count = fetchSearchPage(keyword, page, document, &wall);
        if (wall != LoginWall::None) {
            return wall;
        }
        if (!visit(page, document, count)) {
            break;
        }
    }
    return LoginWall::None;
}

// A page fetched ahead on a helper thread.
struct FetchedPage {
    JsonDocument document;
    long long count = 0;
    LoginWall wall = LoginWall::None;
};

}  // namespace

LoginWall ForEachSearchPage(std::string_view keyword, int pageCount, int pagesInFlight,
                            const SearchPageVisitor& visit) {
    if (pageCount < 1) {
        return LoginWall::None;
    }
    // With pagesInFlight 4 and pageCount 2 only two helpers run; zero, negative or 1 takes the
    // in-turn path.
    const int helpers = std::min(pagesInFlight, pageCount);
    if (helpers <= 1) {
        return fetchInTurn(keyword, pageCount, visit);
    }
    // An owned copy the fetch lambda captures by reference; it is declared before pages, so it
    // outlives every helper.
    const std::string word(keyword);
    OrderedFetcher<FetchedPage> pages(
        static_cast<std::size_t>(pageCount), helpers, [&word](std::size_t index) {
            FetchedPage fetched;
            fetched.count =
                fetchSearchPage(word, static_cast<int>(index) + 1, fetched.document, &fetched.wall);
            return fetched;
        });
    for (int page = 1; page <= pageCount; ++page) {
        // Page 1 is index 0, which the fetch lambda turns back into page index + 1.
        FetchedPage taken = pages.take(static_cast<std::size_t>(page - 1));
        if (taken.wall != LoginWall::None) {
            return taken.wall;
        }
        if (!visit(page, taken.document, taken.count)) {
            break;
        }
    }
    return LoginWall::None;
}

}  // namespace quillet
