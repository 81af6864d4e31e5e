#pragma once
// The rules that read an item page and its description page, and name what the download
// writes. Plain functions over texts, kept apart from the fetching.

#include <string>
#include <string_view>
#include <vector>

#include "net/login_wall.h"

namespace quillet {

// True for an item of the Taobao marketplace: the address holds the host of the Taobao item
// pages anywhere, letter case counting. Every other address is a Tmall item.
bool IsTaobaoAddress(std::string_view address, std::string_view taobaoHost);
// The host name of the configured Taobao item pages.
std::string TaobaoItemHost();

struct ItemPage {
    std::string title;
    // Full addresses of the main pictures in page order: "https:" put in front, and on Tmall
    // pages the thumbnail suffix removed.
    std::vector<std::string> mainPictures;
};
ItemPage ReadItemPage(std::string_view page, bool taobao);

// The address of the item's description page, as the page names it.
std::string DescriptionAddress(std::string_view page, bool taobao);
// The login or verification page that came in place of an item page, looked for only when the
// page has no title (its markers are missing).
LoginWall ItemPageWall(std::string_view page, const ItemPage& item);
// The same for a description page, which answers as a script assigning the variable desc.
LoginWall DescriptionWall(std::string_view description);
// The detail picture addresses of a description page, exactly as found.
std::vector<std::string> DetailPictures(std::string_view description, bool taobao);

// "正则下载第12张图...": the progress line while main picture `number` arrives.
std::string FetchProgressText(int number);
// "主  图：3/7" and "详细图：3/7".
std::string MainCounterText(int number, int count);
std::string DetailCounterText(int number, int count);
// "下载完毕！", and when the pictures went to the per-user data folder a second line naming the
// item folder, since nobody would look for them there.
std::string DownloadDoneText(std::string_view itemFolder, bool inUserDataFolder);

// The file a picture is saved as: its number filled to three digits, a dot and the extension
// of the address's last path segment, cut to its leading letters and digits.
std::string PictureFileName(int number, std::string_view address);
// The folder an item's pictures go into, named after its title: made safe as a file name, and
// a fixed name for a title with nothing usable in it.
std::string ItemFolderName(std::string_view title);
inline constexpr const char* kUntitledItemFolder = "未命名宝贝";

}  // namespace quillet
