/*
 * Builds the Taobao and Tmall review request addresses and reads their answers. JsonpText first
 * strips the callback wrapper, then ReadTaobaoReviews or ReadTmallReviews turns the JSON into
 * review entries through the shared readReviews, differing only in member paths. The page count
 * helpers decide how many review pages the collector asks for. PhotoCount reads back the number
 * that PhotoCountText writes into a review row.
 */
#include "reviews/review_answer.h"

#include <algorithm>
#include <charconv>
#include <climits>

#include "text/coding.h"
#include "text/json_document.h"
#include "text/read_int.h"
#include "text/regex_matcher.h"
#include "text/text_between.h"
#include "text/text_util.h"
#include "ui/files.h"

namespace quillet {

namespace {

// The stored tokens of the two review services; sent exactly as stored.
constexpr std::string_view kTaobaoUaToken = "";
constexpr std::string_view kTmallUaToken = "";
constexpr std::string_view kTmallIsgToken = "";

// TaobaoPageCount divides by this, and the address also sends pageSize=20, so the two must change
// together; e.g. a total of 45 gives 45 / 20 + 1 = 3 pages.
constexpr int kTaobaoPageSize = 20;

// Each review is reached by a path such as "comments[3]". Each photo is reached by "photos[j]"
// plus photoMember: Taobao appends ".url", while Tmall passes "" because its pics array holds the
// addresses themselves. A document that fails to parse yields no entries.
std::vector<ReviewEntry> readReviews(std::string_view json, const std::string& list,
                                     const char* textMember, const char* photoList,
                                     const char* photoMember) {
    JsonDocument doc;
    std::vector<ReviewEntry> reviews;
    if (!doc.parse(json)) {
        return reviews;
    }
    const long long count = doc.count(list);
    for (long long i = 0; i < count; ++i) {
        const std::string review = list + "[" + std::to_string(i) + "]";
        ReviewEntry entry;
        entry.text = doc.getValue(review + "." + textMember);
        const std::string photos = review + "." + photoList;
        const long long photoCount = doc.count(photos);
        for (long long j = 0; j < photoCount; ++j) {
            entry.photos.push_back(
                doc.getValue(photos + "[" + std::to_string(j) + "]" + photoMember));
        }
        reviews.push_back(std::move(entry));
    }
    return reviews;
}

}  // namespace

std::string ItemIdOf(std::string_view address) {
    RegexMatcher matcher;
    // Requires a nonzero digit followed by at least ten more, so "id=123" yields nothing. Only the
    // first match is used, and the leading "id=" is then removed.
    if (!matcher.execute("id=[1-9][0-9]{10,}", address) || matcher.matchCount() < 1) {
        return {};
    }
    return replaceMany(matcher.matchText(1), {{"id=", ""}});
}

std::string ReviewFolderName(std::string_view itemId) {
    return SafeFileName("IMG" + std::string(itemId));
}

std::string TaobaoReviewAddress(std::string_view base, std::string_view itemId,
                                std::string_view sellerId, long long page,
                                std::string_view timestamp) {
    std::string a(base);
    a += "/feedRateList.htm?auctionNumId=";
    a += itemId;
    a += "&userNumId=";
    a += sellerId;
    a += "&currentPageNum=" + std::to_string(page);
    a += "&pageSize=20&rateType=&orderType=sort_weight&attribute=&sku=&hasSku=false&folded=0&ua=";
    a += kTaobaoUaToken;
    a += "&_ksTS=";
    a += timestamp;
    a += "_1131&callback=jsonp_tbcrate_reviews_list";
    return a;
}

std::string TmallReviewAddress(std::string_view base, std::string_view itemId,
                               std::string_view spuId, std::string_view sellerId, long long page,
                               std::string_view timestamp) {
    std::string a(base);
    a += "/list_detail_rate.htm?itemId=";
    a += itemId;
    a += "&spuId=";
    a += spuId;
    a += "&sellerId=";
    a += sellerId;
    a += "&order=3&currentPage=" + std::to_string(page);
    a += "&append=0&content=1&tagId=&posi=&picture=&ua=";
    a += kTmallUaToken;
    a += "&isg=";
    a += kTmallIsgToken;
    a += "&needFold=0&_ksTS=";
    a += timestamp;
    a += "_2799&callback=jsonp2800";
    return a;
}

long long TaobaoPageCount(std::string_view answer) {
    const long long total = ReadInt(TextBetween(answer, "\"total\":", "\""));
    return total / kTaobaoPageSize + 1;
}

long long TmallLastPage(std::string_view answer) {
    return ReadInt(TextBetween(answer, "\"lastPage\":", ","));
}

std::string JsonpText(std::string_view answer) {
    // The last ")" is used, so in cb({"t":"a)"}) the whole {"t":"a)"} is kept, not cut at the ")"
    // inside the text.
    const std::size_t open = answer.find('(');
    const std::size_t close = answer.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
        return {};
    }
    return std::string(answer.substr(open + 1, close - open - 1));
}

std::vector<ReviewEntry> ReadTaobaoReviews(std::string_view json) {
    return readReviews(json, "comments", "content", "photos", ".url");
}

std::vector<ReviewEntry> ReadTmallReviews(std::string_view json) {
    return readReviews(json, "rateDetail.rateList", "rateContent", "pics", "");
}

std::string DiscountPriceIn(std::string_view page, std::string_view itemId,
                            const std::function<void()>& check) {
    // The quotes make an id match only as a whole value, so id 123 is not found inside "1234".
    const std::string quoted = "\"" + std::string(itemId) + "\"";
    for (const std::string& block : CollectBetween(page, "p4pTags", "}}", check)) {
        if (check) {
            check();
        }
        if (findText(block, quoted, 0, true) != kNotFound) {
            return TextBetween(block, "\"view_price\":\"", "\"");
        }
    }
    return {};
}

std::string DesktopSearchAddress(std::string_view base, std::string_view title, int page) {
    // The page is widened before multiplying by 44, so large page numbers cannot overflow int;
    // page 2 gives s=88.
    return std::string(base) + "/search?q=" + urlEncode(title, true, true) +
           "&s=" + std::to_string(static_cast<long long>(page) * 44);
}

std::string PhotoProgressText(int photo, int count) {
    return "正在下载..." + std::to_string(photo) + "/" + std::to_string(count);
}

std::string PhotoCountText(int count) {
    return "有" + std::to_string(count) + "图";
}

int PhotoCount(std::string_view text) {
    const std::string number(trimBlanks(TextBetween(text, "有", "图")));
    double value = 0;
    const char* first = number.data();
    // std::from_chars rejects a leading '+', so it is skipped here so that "有+3图" still counts 3.
    if (!number.empty() && number[0] == '+') {
        ++first;
    }
    // Parsing as a double truncates "3.7" to 3. The negated comparison also rejects NaN, and
    // values of INT_MAX or more are clamped.
    if (std::from_chars(first, number.data() + number.size(), value).ec != std::errc() ||
        !(value >= 1)) {
        return 0;  // also a count below one: there is nothing to browse
    }
    return value >= INT_MAX ? INT_MAX : static_cast<int>(value);
}

}  // namespace quillet
