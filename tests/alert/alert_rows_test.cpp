// The alert list's rows and JSON, in a fixed zone (UTC+8).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "alert/alert_rows.h"

namespace quillet {
namespace {

// Every test in this fixture sees the same zone, so local times in rows come out in UTC+8 on any
// machine.
class AlertRows : public ::testing::Test {
protected:
    // Runs once before the suite's first test. The POSIX string "CST-8" names a zone eight hours
    // ahead of UTC, because POSIX inverts the sign, and tzset makes the C library reread TZ.
    static void SetUpTestSuite() {
        ::setenv("TZ", "CST-8", 1);
        ::tzset();
    }
};

// 2026-12-16 17:59:30 in UTC+8.
constexpr std::int64_t kRaisedAt = 1797415170;

// Only the deliveries vary between records; id, pair, kind, text and raise time stay fixed, so
// each case shows what the delivery list alone changes.
AlertRecord Record(std::vector<Delivery> deliveries) {
    AlertRecord record;
    record.id = 7;
    // Member by member: GCC 12 at -O3 takes a braced temporary here for uninitialised.
    record.alert.pair = {"连衣裙", "520000000101", RankKind::Organic};
    record.alert.checkId = 41;
    record.alert.kind = AlertKind::Drop;
    record.alert.text = "连衣裙 · 520000000101 排名下降：第12名 → 第19名（↓7）";
    record.raisedAt = kRaisedAt;
    record.deliveries = std::move(deliveries);
    return record;
}

// Sent on the first try, with no reason.
Delivery Sent(AlertChannelId channel) {
    return {channel, DeliveryState::Sent, "", 1};
}

// Each case goes through DeliveryText directly and through AlertRow's delivery cell, so the two
// must agree.
TEST_F(AlertRows, DeliveryTellsWhatIsLeftToDo) {
    const Delivery robotDown{AlertChannelId::Robot, DeliveryState::Failed, "HTTP 500", 1};
    const Delivery mailRefused{AlertChannelId::Mail, DeliveryState::Failed, "535 认证失败", 2};
    const Delivery untried{AlertChannelId::Desktop, DeliveryState::Pending, "", 0};
    struct Case {
        const char* name;
        std::vector<Delivery> deliveries;
        std::string want;
    };
    // The mail reason is named although an untried Pending delivery comes first, because the first
    // delivery with a reason wins. A Pending delivery that has a reason counts as a retry, and its
    // newline becomes a space.
    const Case cases[] = {
        {"no channel was set", {}, "未设置"},
        {"all sent", {Sent(AlertChannelId::Desktop), Sent(AlertChannelId::Mail)}, "已送达"},
        {"one failed", {Sent(AlertChannelId::Desktop), robotDown}, "待重试：群机器人：HTTP 500"},
        {"the first with a reason is named",
         {untried, mailRefused, robotDown},
         "待重试：邮件：535 认证失败"},
        {"not tried yet", {untried, Sent(AlertChannelId::Robot)}, "待发送"},
        {"a reason on two lines stays on one",
         {{AlertChannelId::Robot, DeliveryState::Pending, "rate\nlimited", 3}},
         "待重试：群机器人：rate limited"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeliveryText(c.deliveries), c.want) << c.name;
        EXPECT_EQ(AlertRow(Record(c.deliveries), 1).delivery, c.want) << c.name;
    }
}

TEST_F(AlertRows, ARowHoldsTheSixColumns) {
    // The row number given, 3, becomes the first cell. kRaisedAt is shown in local time to the
    // minute, so 17:59:30 becomes "17:59".
    const AlertRowTexts row = AlertRow(Record({Sent(AlertChannelId::Robot)}), 3);
    EXPECT_EQ(row.cells(), (std::vector<std::string>{
                               "3", "2026-12-16 17:59", "连衣裙", "520000000101",
                               "连衣裙 · 520000000101 排名下降：第12名 → 第19名（↓7）", "已送达"}));

    AlertRecord named = Record({});
    // Each of "\r" and "\n" turns into one space, which gives the two spaces in the expected text.
    named.alert.text = "连衣裙 · 520000000101 被超过：新\r\n品（店）等1个商品";
    EXPECT_EQ(AlertRow(named, 1).text, "连衣裙 · 520000000101 被超过：新  品（店）等1个商品");
}

TEST_F(AlertRows, JsonHoldsTheAlertAndItsDeliveries) {
    AlertRecord record = Record({Sent(AlertChannelId::Desktop),
                                 {AlertChannelId::Mail, DeliveryState::Failed, "\"535\" 拒绝", 2}});
    // raised_at is written in UTC, so 17:59:30 in UTC+8 becomes 09:59:30Z, and the JSON does not
    // depend on the zone. Quotes in the reason are escaped.
    EXPECT_EQ(AlertJson(record),
              "{\"keyword\":\"连衣裙\",\"item\":\"520000000101\",\"kind\":\"drop\","
              "\"text\":\"连衣裙 · 520000000101 排名下降：第12名 → 第19名（↓7）\","
              "\"raised_at\":\"2026-12-16T09:59:30Z\",\"deliveries\":["
              "{\"channel\":\"desktop\",\"state\":\"sent\",\"reason\":\"\",\"tries\":1},"
              "{\"channel\":\"mail\",\"state\":\"failed\",\"reason\":\"\\\"535\\\" 拒绝\","
              "\"tries\":2}]}");

    // No deliveries give an empty array. The other fields stay unchanged, so they are checked by
    // search instead of by a full comparison.
    record.deliveries.clear();
    record.alert.kind = AlertKind::Top10;
    record.alert.pair.keyword = "a\"b";
    const std::string json = AlertJson(record);
    EXPECT_NE(json.find("\"keyword\":\"a\\\"b\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"kind\":\"top10\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"deliveries\":[]}"), std::string::npos) << json;
}

}  // namespace
}  // namespace quillet
