/*
 * Turns the credit answer into the reputation report. CreditPostBody makes the form body.
 * ReportLabelTexts reads each member as text through getValue and builds the seventeen labels,
 * with ReadInt for the members that choose a wording. ReportVerdict derives the last label from
 * three of the same texts.
 */
#include "lookup/report.h"

#include "lookup/controls.h"
#include "text/coding.h"
#include "text/read_int.h"

namespace quillet {

namespace {

// Puts the value of the registration and last-login labels on a second line, below the caption.
constexpr std::string_view kCrLf = "\r\n";

// Concatenates the parts in order, so literals, string_view constants and member strings join
// without conversions.
std::string join(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view p : parts) {
        out.append(p);
    }
    return out;
}

}  // namespace

std::string CreditPostBody(std::string_view account) {
    return "account=" + urlEncode(account, true, true);
}

std::string ReportVerdict(std::string_view authed, std::string_view weekAvg,
                          std::string_view goodRate) {
    // Anything but the exact text "2" is unsafe before the numbers are looked at, including the
    // empty text of a failed parse.
    if (authed != "2") {
        return std::string(kVerdictUnsafe);
    }
    // The average is compared with 0.7 after its fraction is dropped, so "below" is 0 or less
    // and "above" is 1 or more: there is nothing in between.
    if (ReadInt(weekAvg) >= 1) {
        return std::string(kVerdictDangerous);
    }
    // Worked through with authed "2" and week_avg "0.9": 0 passes the check above. A rate of "99"
    // is then safe, "98" gets no verdict, and "97.5" reads as 97 and is unsafe.
    const long long rate = ReadInt(goodRate);
    if (rate > 98) {
        return std::string(kVerdictSafe);
    }
    if (rate < 98) {
        return std::string(kVerdictUnsafe);
    }
    return std::string(kVerdictNone);
}

std::vector<LabelText> ReportLabelTexts(const JsonDocument& answer) {
    const auto v = [&answer](std::string_view member) { return answer.getValue(member); };
    std::vector<LabelText> out;
    out.reserve(17);
    out.push_back({kLabelAccount, join({"淘宝买家：", v("account")})});
    const std::string vip = v("vip");
    // Only a vip that reads as -1 shows the ordinary-member text; any other value is shown as
    // given.
    out.push_back({kLabelVip, ReadInt(vip) == -1 ? std::string("账号等级：普通会员")
                                                 : join({"账号等级：", vip, "级"})});
    out.push_back(
        {kLabelAuthed, v("authed") == "2" ? "实名认证.已经实名认证" : "实名认证.没有实名认证"});
    out.push_back({kLabelArea, join({"账号注册地：", unescapeUnicode(v("area"))})});
    out.push_back({kLabelRegTime, join({"账号注册时间：", kCrLf, v("reg_time")})});
    out.push_back({kLabelLastLogin, join({"最后登录时间：", kCrLf, v("last_logintime")})});
    const std::string sellerPoints = v("seller_total_point");
    const std::string shop = v("shop");
    // Zero seller points decides first, whatever shop holds; only after that does shop choose
    // between the other two texts.
    out.push_back({kLabelShop, ReadInt(sellerPoints) == 0 ? "店铺信息：非店铺号"
                               : ReadInt(shop) == 0       ? "店铺信息：曾经开过店铺"
                                                          : "店铺信息：开过店铺"});
    out.push_back({kLabelSellerOrders, join({"卖出单数：", sellerPoints, "单"})});
    out.push_back({kLabelBuyerCredit, join({"买家信用：", v("buyer_total_point"), "单"})});
    const std::string weekAvg = v("week_avg");
    out.push_back({kLabelWeekAvg, join({"每周平均：", weekAvg, "点"})});
    const std::string buyerLevel = v("buyer_level");
    // Levels below 6 take the first suffix, and 6 or more take the second, for example "5" and
    // "6".
    out.push_back({kLabelBuyerLevel, ReadInt(buyerLevel) < 6
                                         ? join({"买家等级：", buyerLevel, "颗心"})
                                         : join({"买家等级：", buyerLevel, "是钻号"})});
    // Here shop counts only as the exact text "0"; an empty one is not.
    out.push_back({kLabelSellerLevel, shop == "0" ? std::string("卖家等级：非卖家")
                                                  : join({"卖家等级：", v("seller_level")})});
    // Only area and sex go through unescapeUnicode; the other members are shown as the answer gave
    // them.
    out.push_back({kLabelSex, join({"男号女号：", unescapeUnicode(v("sex"))})});
    out.push_back({kLabelActivePoint, join({"活跃度：", v("active_point"), "点"})});
    out.push_back({kLabelActiveLevel, join({"活跃等级：", v("active_level")})});
    const std::string goodRate = v("buyer_good_rate");
    out.push_back({kLabelGoodRate, join({"购买好评率：", goodRate, "%"})});
    // The verdict reads the same texts that the labels above show.
    out.push_back({kLabelVerdict, ReportVerdict(v("authed"), weekAvg, goodRate)});
    return out;
}

}  // namespace quillet
