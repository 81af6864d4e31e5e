/*
 * Names, as string constants, the window controls the two lookups use. Both lookups share one
 * hidden browser box; the reputation report has an account box, a button and its result labels,
 * and the listing-times lookup has an item box, a button, a picture box and its labels. The
 * handlers pass these names to Ui calls, and the label builders put them into LabelText.
 */
#pragma once
// The controls the two lookup tabs use.

namespace quillet {

// Both lookups load the service's pages in this hidden browser box.
inline constexpr const char* kBrowserBox = "超文本浏览框1";

// The reputation report (信誉查询).
inline constexpr const char* kAccountBox = "编辑框_信誉";
// The click source that BindLookupHandlers binds to the reputation report.
inline constexpr const char* kReportButton = "按钮1";
// The seventeen report labels are listed in the order ReportLabelTexts writes them, ending with
// the verdict label.
inline constexpr const char* kLabelAccount = "透明标签名字";
inline constexpr const char* kLabelVip = "透明标签会员等级";
inline constexpr const char* kLabelAuthed = "透明标签实名认证";
inline constexpr const char* kLabelArea = "透明标签所在地区";
inline constexpr const char* kLabelRegTime = "透明标签注册时间";
inline constexpr const char* kLabelLastLogin = "透明标签最后登陆";
inline constexpr const char* kLabelShop = "透明标签店铺信息";
inline constexpr const char* kLabelSellerOrders = "透明标签卖家出单数";
inline constexpr const char* kLabelBuyerCredit = "透明标签买家信用";
inline constexpr const char* kLabelWeekAvg = "透明标签每周平均";
inline constexpr const char* kLabelBuyerLevel = "透明标签账号等级";
inline constexpr const char* kLabelSellerLevel = "透明标签卖家等级";
inline constexpr const char* kLabelSex = "透明标签男号女号";
inline constexpr const char* kLabelActivePoint = "透明标签活跃度";
inline constexpr const char* kLabelActiveLevel = "透明标签活跃等级";
inline constexpr const char* kLabelGoodRate = "透明标签好评率";
inline constexpr const char* kLabelVerdict = "透明标签终结";

// Listing times (上下架查询).
inline constexpr const char* kItemIdBox = "编辑框产品链接";
// The click source of the listing-times lookup.
inline constexpr const char* kShelfButton = "按钮_ww1";
// Takes the downloaded picture bytes, which are empty when the download fails.
inline constexpr const char* kShelfPicture = "图片框图片";
// The four labels ShelfLabelTexts fills, in the same order.
inline constexpr const char* kLabelTitle = "透明标签bt";
inline constexpr const char* kLabelCreated = "透明标签创建时间";
inline constexpr const char* kLabelListed = "透明标签上架时间";
inline constexpr const char* kLabelDelisted = "透明标签下架时间";

}  // namespace quillet
