#pragma once
// The product media page: its controls, fixed texts and limits.

namespace quillet {

// Controls of the page "产品信息下载".
inline constexpr const char* kAddressBox = "编辑框_网站链接";
inline constexpr const char* kTitleBox = "编辑框_标题";
inline constexpr const char* kPictureBox = "图片框1";
inline constexpr const char* kProgressLabel = "标签3";
inline constexpr const char* kMainCounterLabel = "标签1";
inline constexpr const char* kDetailCounterLabel = "标签2";
inline constexpr const char* kFetchButton = "按钮_获取信息";
inline constexpr const char* kPreviousButton = "按钮_上一张";
inline constexpr const char* kNextButton = "按钮_下一张";
inline constexpr const char* kCopyTitleButton = "按钮_复制标题";
inline constexpr const char* kCopyPictureButton = "按钮_复制图片";
inline constexpr const char* kDownloadButton = "按钮_下载图片";

inline constexpr const char* kDownloadCaption = "下载图片";
inline constexpr const char* kStopDownloadCaption = "停止下载";

// The download worker's two messages and their caption.
inline constexpr const char* kMessageCaption = "友情提醒";
inline constexpr const char* kNothingFetched = "请先获取产品信息！";
inline constexpr const char* kDownloadDone = "下载完毕！";
// Second line of kDownloadDone when the pictures went to the per-user data folder.
inline constexpr const char* kSavedInto = "保存位置：";
// Message-box style bits: one OK button with an exclamation or an information icon.
inline constexpr int kStyleExclamation = 48;
inline constexpr int kStyleInformation = 64;

inline constexpr const char* kMainPictureFolder = "主图";
inline constexpr const char* kDetailPictureFolder = "详细图";

// Main pictures kept in memory after a fetch, numbered 1 to kPictureSlotCount.
inline constexpr int kPictureSlotCount = 20;
// Pictures requested at once by the fetch and by the download.
inline constexpr int kPicturesInFlight = 4;

}  // namespace quillet
