// The item-page and description-page reading of both marketplaces over one fuzzed page, and
// the folder and file names the download makes of what it finds. Those names come from the
// network, so each must be safe to create: a violation is a finding.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "media/product_page.h"
#include "text/codepage.h"

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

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

void checkFolderName(std::string_view title) {
    const std::string folder = quillet::ItemFolderName(title);
    checkSafeName(folder);
    // Cutting a long title must not split a character.
    if (quillet::isValidUtf8(title) && !quillet::isValidUtf8(folder)) {
        __builtin_trap();
    }
}

// "012.jpg": the number in at least three digits, a dot, then letters and digits only.
void checkPictureFileName(int number, std::string_view address) {
    const std::string name = quillet::PictureFileName(number, address);
    checkSafeName(name);
    std::string digits = std::to_string(number);
    digits.insert(0, digits.size() < 3 ? 3 - digits.size() : 0, '0');
    if (!startsWith(name, digits + ".")) {
        __builtin_trap();
    }
    for (char c : name.substr(digits.size() + 1)) {
        const bool alnum =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) {
            __builtin_trap();
        }
    }
}

void checkPictures(const std::vector<std::string>& addresses) {
    int number = 0;
    for (const std::string& address : addresses) {
        checkPictureFileName(++number, address);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string page(reinterpret_cast<const char*>(data), size);
    for (bool taobao : {true, false}) {
        const quillet::ItemPage item = quillet::ReadItemPage(page, taobao);
        for (const std::string& address : item.mainPictures) {
            if (!startsWith(address, "https:")) {
                __builtin_trap();
            }
        }
        checkFolderName(item.title);
        checkPictures(item.mainPictures);

        const std::string description = quillet::DescriptionAddress(page, taobao);
        if (!description.empty() && !startsWith(description, taobao ? "http:" : "https:")) {
            __builtin_trap();
        }
        // The same bytes stand in for the description page.
        checkPictures(quillet::DetailPictures(page, taobao));
    }
    // The title box may hold anything typed over the read title, and an address anything.
    checkFolderName(page);
    checkPictureFileName(1, page);
    checkPictureFileName(1000, page);
    return 0;
}
