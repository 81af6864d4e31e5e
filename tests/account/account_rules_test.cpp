#include <gtest/gtest.h>

#include "account/account_rules.h"

namespace quillet {
namespace {

TEST(AccountRules, NickFromTheLoginCookie) {
    const struct {
        const char* cookie;
        const char* nick;
    } cases[] = {
        {"%5Cu6D4B%5Cu8BD5%5Cu4E70%5Cu5BB6", "测试买家"},
        {"\\u6d4b\\u8bd5", "测试"},  // not URL-encoded, lower-case hex
        {"tb_buyer01", "tb_buyer01"},
        {"%5Cu5C0F%5Cu660Ebuyer", "小明buyer"},
        {"%5CuD83D%5CuDE00", "😀"},  // a surrogate pair
        {"%5CuD83Dx",
         "\xEF\xBF\xBD"
         "x"},                         // a lone high surrogate
        {"%5CuDE00", "\xEF\xBF\xBD"},  // a lone low surrogate
        {"%5Cu12", "\\u12"},           // a broken escape stays as written
        {"%5Cu12G4", "\\u12G4"},
        {"%E5%B0%8F", "小"},  // UTF-8 bytes, percent-encoded
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NickFromCookie(c.cookie), c.nick) << c.cookie;
    }
}

TEST(AccountRules, RequestIntervalAsTyped) {
    const struct {
        const char* text;
        std::optional<int> ms;
    } cases[] = {
        {"0", 0},           {"800", 800},        {" 1500 ", 1500},
        {"600000", 600000}, {"600001", {}},      {"-1", {}},
        {"", {}},           {"  ", {}},          {"1.5", {}},
        {"800ms", {}},      {"99999999999", {}}, {"0800", 800},
        {"８００", {}},  // full-width digits are no interval a user would mean here
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseRequestInterval(c.text), c.ms) << c.text;
    }
}

}  // namespace
}  // namespace quillet
