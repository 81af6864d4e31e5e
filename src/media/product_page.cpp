/*
 * Pulls an item's title, main picture addresses, description address and detail picture addresses
 * out of page text, with separate markers for Taobao and Tmall pages. It also builds the counter,
 * progress and folder texts the media page shows. These functions only turn text into text; none
 * fetches anything.
 */
#include "media/product_page.h"

#include "media/media.h"
#include "net/endpoints.h"
#include "net/url_split.h"
#include "text/coding.h"
#include "text/regex_matcher.h"
#include "text/text_between.h"
#include "text/text_util.h"
#include "ui/files.h"

namespace quillet {

namespace {

// Every group 1 of the pattern's matches over the subject.
std::vector<std::string> firstGroups(std::string_view pattern, std::string_view subject,
                                     bool quoteMarker) {
    // Matches are counted from 1, so the loop runs from 1 to matchCount and keeps group 1 of each.
    RegexMatcher matcher;
    matcher.execute(pattern, subject, false, true, true, quoteMarker);
    std::vector<std::string> groups;
    const long long count = matcher.matchCount();
    for (long long i = 1; i <= count; ++i) {
        groups.push_back(matcher.subMatch(i, 1));
    }
    return groups;
}

}  // namespace

bool IsTaobaoAddress(std::string_view address, std::string_view taobaoHost) {
    return !taobaoHost.empty() && findText(address, taobaoHost) != kNotFound;
}

std::string TaobaoItemHost() {
    return UrlHost(Endpoint("taobao_item"));
}

ItemPage ReadItemPage(std::string_view page, bool taobao) {
    ItemPage item;
    if (taobao) {
        item.title = TextBetween(page, "data-title=\"", "\"");
        // The trailing comma lets the last entry of the list match, since the pattern wants a
        // comma after each address.
        const std::string list = TextBetween(page, "auctionImages    : [", "]") + ",";
        for (const std::string& address : firstGroups("#引号(.*?)#引号,", list, true)) {
            item.mainPictures.push_back("https:" + address);
        }
        return item;
    }
    RegexMatcher booth;
    booth.execute("<img id=\"J_ImgBooth\" alt=\"(.*?)\" src=\"(.*?)\" ", page);
    // On a Tmall page the title is group 1, the alt attribute of the booth image.
    item.title = booth.subMatch(1, 1);
    for (const std::string& address :
         firstGroups("<a href=#引号##引号><img src=#引号(.*?)#引号", page, true)) {
        // The thumbnail's address with its size suffix dropped is the full picture.
        item.mainPictures.push_back(replaceMany("https:" + address, {{"_60x60q90.jpg", ""}}));
    }
    return item;
}

std::string DescriptionAddress(std::string_view page, bool taobao) {
    const std::string found =
        taobao ? TextBetween(page, "descUrl          : location.protocol==='http:' ? '", "'")
               : TextBetween(page, "\"httpsDescUrl\":\"", "\"");
    if (found.empty()) {
        return {};  // nothing to ask for
    }
    return (taobao ? "http:" : "https:") + found;
}

LoginWall ItemPageWall(std::string_view page, const ItemPage& item) {
    return item.title.empty() ? FindLoginWall(page) : LoginWall::None;
}

LoginWall DescriptionWall(std::string_view description) {
    return description.find("var desc=") == std::string_view::npos ? FindLoginWall(description)
                                                                   : LoginWall::None;
}

std::vector<std::string> DetailPictures(std::string_view description, bool taobao) {
    // Taobao descriptions give every src value. Tmall ones give only img tags aligned absmiddle.
    return taobao ? firstGroups("src=#引号(.*?)#引号", description, true)
                  : firstGroups("<img align=\"absmiddle\" src=\"(.*?)\">", description, false);
}

std::string FetchProgressText(int number) {
    return "正则下载第" + std::to_string(number) + "张图...";
}

std::string MainCounterText(int number, int count) {
    return "主  图：" + std::to_string(number) + "/" + std::to_string(count);
}

std::string DetailCounterText(int number, int count) {
    return "详细图：" + std::to_string(number) + "/" + std::to_string(count);
}

std::string DownloadDoneText(std::string_view itemFolder, bool inUserDataFolder) {
    std::string text = kDownloadDone;
    if (inUserDataFolder) {
        text += "\n";
        text += kSavedInto;
        text += itemFolder;
    }
    return text;
}

std::string PictureFileName(int number, std::string_view address) {
    return NumberedFileName(number, address);
}

std::string ItemFolderName(std::string_view title) {
    // Full-width spaces are removed only for this test; the returned name is still built from the
    // original title.
    const std::string plain = replaceText(title, kFullWidthSpace, "");
    for (char c : plain) {
        const auto byte = static_cast<unsigned char>(c);
        // A title is usable once it has a byte that is not a control character, space, DEL, slash,
        // backslash or dot. "../ ." has none and gets kUntitledItemFolder, while every byte of a
        // multi-byte UTF-8 character is above 0x7f and passes.
        if (byte > 0x20 && byte != 0x7f && c != '/' && c != '\\' && c != '.') {
            return SafeFileName(title);
        }
    }
    return kUntitledItemFolder;
}

}  // namespace quillet
