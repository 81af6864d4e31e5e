#include "search/page_fetcher.h"

#include <algorithm>
#include <string>

#include "net/ordered_fetcher.h"
#include "search/search_page.h"

namespace quillet {

namespace {

void fetchInTurn(std::string_view keyword, int pageCount, const SearchPageVisitor& visit) {
    JsonDocument document;
    for (int page = 1; page <= pageCount; ++page) {
        const long long count = fetchSearchPage(keyword, page, document);
        if (!visit(page, document, count)) {
            return;
        }
    }
}

// A page fetched ahead on a helper thread.
struct FetchedPage {
    JsonDocument document;
    long long count = 0;
};

}  // namespace

void ForEachSearchPage(std::string_view keyword, int pageCount, int pagesInFlight,
                       const SearchPageVisitor& visit) {
    if (pageCount < 1) {
        return;
    }
    const int helpers = std::min(pagesInFlight, pageCount);
    if (helpers <= 1) {
        fetchInTurn(keyword, pageCount, visit);
        return;
    }
    const std::string word(keyword);
    OrderedFetcher<FetchedPage> pages(
        static_cast<std::size_t>(pageCount), helpers, [&word](std::size_t index) {
            FetchedPage fetched;
            fetched.count = fetchSearchPage(word, static_cast<int>(index) + 1, fetched.document);
            return fetched;
        });
    for (int page = 1; page <= pageCount; ++page) {
        FetchedPage taken = pages.take(static_cast<std::size_t>(page - 1));
        if (!visit(page, taken.document, taken.count)) {
            return;
        }
    }
}

}  // namespace quillet
