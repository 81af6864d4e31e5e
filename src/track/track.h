#pragma once
// Rank tracking on the VIP page: its controls, fixed texts and limits.

namespace quillet {

// The VIP page's own tab control and the controls of its page "排名跟踪".
inline constexpr const char* kVipTabs = "VIP选择夹";
inline constexpr const char* kTrackList = "超级列表框_跟踪";
inline constexpr const char* kTrackKeywordBox = "编辑框_跟踪关键词";
inline constexpr const char* kTrackIdBox = "编辑框_跟踪ID";
inline constexpr const char* kTrackKindBox = "组合框_跟踪类型";
inline constexpr const char* kAddWatchButton = "按钮_加入跟踪";
inline constexpr const char* kCheckAllButton = "按钮_立即检查";
inline constexpr const char* kTrackProgressLabel = "标签_跟踪进度";

inline constexpr const char* kCheckAllCaption = "立即检查";
inline constexpr const char* kStopChecksCaption = "停止检查";

// The list's menu and its items.
inline constexpr const char* kTrackMenu = "排名跟踪";
inline constexpr const char* kShowCurveItem = "查看排名曲线";
inline constexpr const char* kCheckOneItem = "立即检查此项";
inline constexpr const char* kRemoveWatchItem = "删除跟踪";
inline constexpr const char* kShowRivalsItem = "查看排名上方";

// The window of the results kept above a watched item, and its list.
inline constexpr const char* kRivalsWindow = "RivalsWindow";
inline constexpr const char* kRivalsList = "RivalsWindow/超级列表框_上方";
inline constexpr const char* kRivalsCaption = "排名上方";
inline constexpr const char* kNoCheckToday = "今天还没有检查过这一项，没有可看的排名上方。";
// After the date of a day without a check.
inline constexpr const char* kNoCheckThatDay = "没有检查过这一项，没有可看的排名上方。";

// Columns of the watch list.
inline constexpr int kTrackNumberColumn = 0;
inline constexpr int kTrackKeywordColumn = 1;
inline constexpr int kTrackIdColumn = 2;
inline constexpr int kTrackKindColumn = 3;
inline constexpr int kTrackLatestColumn = 4;
inline constexpr int kTrackChangeColumn = 5;
inline constexpr int kTrackBestColumn = 6;
inline constexpr int kTrackCheckedColumn = 7;

// Messages of the page, shown with this caption.
inline constexpr const char* kTrackCaption = "排名跟踪";
inline constexpr const char* kEmptyKeyword = "请填写关键词。";
inline constexpr const char* kIdNotDigits = "商品ID只能由数字组成。";
inline constexpr const char* kAlreadyWatched = "这个关键词和商品ID已在跟踪列表中。";
inline constexpr const char* kNoHistory = "历史数据库未能打开，排名跟踪不可用。";
// Before the reason of a store failure after the history was opened (a failed write or read).
inline constexpr const char* kHistoryFailed = "历史数据库出错：";

// Search requests a check keeps in flight.
inline constexpr int kCheckPagesInFlight = 4;

}  // namespace quillet
