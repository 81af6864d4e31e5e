#pragma once
// The review page and the review picture browser: their controls, fixed texts and limits.

namespace quillet {

// Controls of the page "评价下载".
inline constexpr const char* kReviewAddressBox = "编辑框_产品地址";
inline constexpr const char* kCollectButton = "按钮_开始采集";
inline constexpr const char* kDiscountPriceBox = "编辑框_折后价";
inline constexpr const char* kReviewProgressLabel = "进度";
inline constexpr const char* kReviewList = "超级列表框_评价";
inline constexpr int kReviewNumberColumn = 0;
inline constexpr int kReviewTextColumn = 1;
inline constexpr int kReviewPhotoColumn = 2;

inline constexpr const char* kCollectCaption = "开始采集";
inline constexpr const char* kStopCollectCaption = "停止采集";

// The review picture browser and its controls.
inline constexpr const char* kBrowserWindow = "ImageBrowserWindow";
inline constexpr const char* kBrowserPicture = "ImageBrowserWindow/图片框1";
inline constexpr const char* kBrowserPrevious = "ImageBrowserWindow/按钮_上一张";
inline constexpr const char* kBrowserNext = "ImageBrowserWindow/按钮_下一张";
inline constexpr const char* kBrowserOwner = "MainWindow";

// Review photos requested at once.
inline constexpr int kPhotosInFlight = 4;
// Desktop search pages looked through for the discounted price; then the price stays empty.
inline constexpr int kPriceSearchPages = 100;
// A Tmall answer without a usable last page is asked for again this often, after a pause that
// starts here and doubles each time; then the collection ends.
inline constexpr int kLastPageRetries = 5;
inline constexpr int kFirstRetryPauseMs = 1000;
// The pause after each review page.
inline constexpr int kPagePauseMs = 100;

}  // namespace quillet
