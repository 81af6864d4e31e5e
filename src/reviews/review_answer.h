#pragma once
// The review collection's pure rules: the item id of an address, the review request addresses,
// reading the Taobao and Tmall review answers, the discounted price in a desktop search page, and
// the photo texts of the review list.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

// The digits after the first "id=" followed by at least 11 digits, the first not 0; empty when
// the address holds none.
std::string ItemIdOf(std::string_view address);
// The folder name of an item's review photos, "IMG" + the item id, made safe.
std::string ReviewFolderName(std::string_view itemId);

// Review request addresses; base is the endpoint's scheme and host.
std::string TaobaoReviewAddress(std::string_view base, std::string_view itemId,
                                std::string_view sellerId, long long page,
                                std::string_view timestamp);
std::string TmallReviewAddress(std::string_view base, std::string_view itemId,
                               std::string_view spuId, std::string_view sellerId, long long page,
                               std::string_view timestamp);

// Pages of a Taobao answer: its "total" reviews ÷ 20 in whole numbers, plus 1.
long long TaobaoPageCount(std::string_view answer);
// The "lastPage" of a Tmall answer; 0 when it is missing or no number.
long long TmallLastPage(std::string_view answer);
// The JSON inside a JSONP answer: from the first "(" to the last ")", so a ")" inside a review
// text does not cut it short. Empty without both.
std::string JsonpText(std::string_view answer);

struct ReviewEntry {
    std::string text;
    std::vector<std::string> photos;  // addresses as the answer gives them (no scheme)
};
std::vector<ReviewEntry> ReadTaobaoReviews(std::string_view json);
std::vector<ReviewEntry> ReadTmallReviews(std::string_view json);

// The "view_price" of the first result block of a desktop search page that names the item id
// in double quotes; empty when no block does (or that block has no price). check runs between
// blocks (the job's stop check).
std::string DiscountPriceIn(std::string_view page, std::string_view itemId,
                            const std::function<void()>& check = {});
// The desktop search address of a title's page (0-based, 44 results a page).
std::string DesktopSearchAddress(std::string_view base, std::string_view title, int page);

// The 评价图 texts of a review row.
std::string PhotoProgressText(int photo, int count);
std::string PhotoCountText(int count);
// The photo count a 评价图 text shows: the number between "有" and "图"; 0 for anything else.
int PhotoCount(std::string_view text);

}  // namespace quillet
