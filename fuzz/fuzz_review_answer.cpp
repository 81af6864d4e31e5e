// The reading of a fuzzed JSONP review answer as both services' answers, as the collectors
// read it: page counts from the raw answer, reviews and photo addresses from the JSON inside.
// The photo files and the item's folder are named from network text, so each must be a safe
// name: a violation is a finding.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reviews/review_answer.h"
#include "text/codepage.h"
#include "ui/files.h"

namespace {

void checkSafeName(std::string_view name) {
    if (name.empty() || name.size() > 255 || name == "." || name == "..") {
        __builtin_trap();
    }
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || c == '/' || c == '\\') {
            __builtin_trap();
        }
    }
}

void checkReviews(const std::vector<quillet::ReviewEntry>& reviews) {
    for (const quillet::ReviewEntry& review : reviews) {
        if (!quillet::isValidUtf8(review.text)) {
            __builtin_trap();
        }
        int number = 0;
        for (const std::string& photo : review.photos) {
            if (!quillet::isValidUtf8(photo)) {
                __builtin_trap();
            }
            checkSafeName(quillet::NumberedFileName(++number, photo));
        }
        // The photo column's text reads back as the count it shows.
        const int count = static_cast<int>(review.photos.size());
        if (quillet::PhotoCount(quillet::PhotoCountText(count)) != count) {
            __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view answer(reinterpret_cast<const char*>(data), size);
    quillet::TaobaoPageCount(answer);
    quillet::TmallLastPage(answer);
    if (quillet::PhotoCount(answer) < 0) {
        __builtin_trap();
    }

    const std::string json = quillet::JsonpText(answer);
    if (!json.empty() && answer.find(json) == std::string_view::npos) {
        __builtin_trap();
    }
    checkReviews(quillet::ReadTaobaoReviews(json));
    checkReviews(quillet::ReadTmallReviews(json));

    // The item's folder: an id cut from an address, or any text (the id of a typed address).
    const std::string itemId = quillet::ItemIdOf(answer);
    if (itemId.find_first_not_of("0123456789") != std::string::npos) {
        __builtin_trap();
    }
    checkSafeName(quillet::ReviewFolderName(itemId));
    checkSafeName(quillet::ReviewFolderName(answer));
    return 0;
}
