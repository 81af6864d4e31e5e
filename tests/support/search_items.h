#pragma once
// Search results for the tests' scripted search pages: every member of an item names its ID, so
// a row or a record shows which item it came from.

#include <string>
#include <utility>

#include "fake-marketplace/fake_marketplace.h"

namespace quillet::test {

inline fake::SearchItem SearchItemFor(const std::string& id, const std::string& isP4p = "false") {
    fake::SearchItem s;
    s.itemNumId = id;
    s.title = "标题" + id;
    s.sold = "1" + id;
    s.commentCount = "7";
    s.nick = "店铺" + id;
    s.isB2c = "0";
    s.originalPrice = "99.00";
    s.priceWap = "59.00";
    s.isP4p = isP4p;
    s.location = "浙江 杭州";
    return s;
}

// n items with IDs prefix1 .. prefixN (with paidEvery, every such item a paid placement), the
// target (if any) at 1-based position at.
inline fake::SearchPage SearchPageOf(const std::string& prefix, int n,
                                     const fake::SearchItem* target = nullptr, int at = 0,
                                     int paidEvery = 0) {
    fake::SearchPage p;
    for (int i = 1; i <= n; ++i) {
        const bool paid = paidEvery > 0 && i % paidEvery == 0;
        p.items.push_back(SearchItemFor(prefix + std::to_string(i), paid ? "true" : "false"));
    }
    if (target != nullptr) {
        p.items[static_cast<std::size_t>(at - 1)] = *target;
    }
    return p;
}

// A page whose body is given whole, with its status.
inline fake::SearchPage RawSearchPage(int status, std::string body) {
    fake::SearchPage p;
    p.status = status;
    p.rawBody = std::move(body);
    return p;
}

}  // namespace quillet::test
