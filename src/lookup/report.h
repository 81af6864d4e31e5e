#pragma once
// What the reputation report makes of the credit answer: the form body, the label texts and
// the verdict. Plain functions, kept apart from the fetching so tables can check them.

#include <string>
#include <string_view>
#include <vector>

#include "text/json_document.h"

namespace quillet {

inline constexpr std::string_view kVerdictSafe = "该账号安全";
inline constexpr std::string_view kVerdictUnsafe = "该账号不安全";
inline constexpr std::string_view kVerdictDangerous = "该账号危险";
// The verdict label's own caption: the report gives no judgement.
inline constexpr std::string_view kVerdictNone = "计算判断：";

// "account=" + the account, percent-encoded from UTF-8 (letters, digits, "-" and "." kept).
std::string CreditPostBody(std::string_view account);

// The verdict from the answer's authed, week_avg and buyer_good_rate texts. Only the exact
// text "2" is a verified account; the weekly average and the good rate count by their
// leading integers. A verified account active one point a week or more is dangerous; one
// with a good rate of exactly 98 gets no judgement.
std::string ReportVerdict(std::string_view authed, std::string_view weekAvg,
                          std::string_view goodRate);

struct LabelText {
    const char* label;
    std::string text;
};
// The seventeen labels of the report in the order they are written, the verdict last.
std::vector<LabelText> ReportLabelTexts(const JsonDocument& answer);

}  // namespace quillet
