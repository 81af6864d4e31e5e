// The alert run over a real SQLite history in a temporary folder, with channels of the test's
// own that keep every digest they are given and answer as the case tells them.
#include "alert/run_alerts.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "alert/alert_rules.h"
#include "store/open_history.h"
#include "store_backends.h"

namespace quillet {
namespace {

// A channel that keeps what it is sent and answers with the results queued, "sent" once they
// run out.
class RecordingChannel : public AlertChannel {
public:
    explicit RecordingChannel(AlertChannelId id) : id_(id) {}
    AlertChannelId id() const override { return id_; }
    DeliveryResult send(const std::vector<AlertRecord>& alerts) override {
        digests.push_back(alerts);
        if (answers.empty()) {
            return {true, ""};
        }
        DeliveryResult answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::deque<DeliveryResult> answers;
    std::vector<std::vector<AlertRecord>> digests;

private:
    AlertChannelId id_;
};

const RankPair kDress{"连衣裙", "520000000101", RankKind::Organic};
constexpr std::int64_t kDay = 86'400;
constexpr std::int64_t kDay1 = 1'797'379'200;  // 2026-12-15 00:00 UTC

KeptResult Kept(int rank, const std::string& id) {
    return {rank, id, "标题" + id, "店" + id, "9.90", "100+"};
}

CheckRecord Found(std::int64_t at, int rank, std::vector<KeptResult> kept) {
    CheckRecord check;
    check.pair = kDress;
    check.checkedAt = at;
    check.outcome = CheckOutcome::Found;
    check.rank = rank;
    check.page = 1;
    check.position = rank;
    check.pagesRead = 1;
    check.kept = std::move(kept);
    return check;
}

CheckRecord NotFound(std::int64_t at) {
    CheckRecord check;
    check.pair = kDress;
    check.checkedAt = at;
    check.outcome = CheckOutcome::NotFound;
    check.pagesRead = 5;
    return check;
}

std::vector<std::string> Texts(const std::vector<AlertRecord>& records) {
    std::vector<std::string> texts;
    for (const AlertRecord& record : records) {
        texts.push_back(record.alert.text);
    }
    return texts;
}

class RunAlertsTest : public ::testing::Test {
protected:
    void SetUp() override {
        OpenedHistory opened = OpenHistoryStore(location);
        ASSERT_EQ(opened.error, "");
        history = std::move(opened.store);
        alerts = opened.alerts;
        ASSERT_TRUE(alerts);
        ASSERT_TRUE(history->addWatch(kDress).value);
    }

    AlertRun run(std::int64_t now) {
        return RunAlerts(*alerts, settings, {&desktop, &robot}, now, now - now % kDay);
    }

    TempFolder folder;
    const std::string location = folder.file("history.sqlite3");
    std::unique_ptr<HistoryStore> history;
    AlertStore* alerts = nullptr;
    AlertSettings settings;
    RecordingChannel desktop{AlertChannelId::Desktop};
    RecordingChannel robot{AlertChannelId::Robot};
};

// Three days of moving ranks: the second day raises a drop and an overtaking, the third a loss.
// The robot is down on the second day: its digest waits and goes out on the third, once.
TEST_F(RunAlertsTest, ThreeDaysWithTheRobotDownInBetween) {
    const std::string drop = "连衣裙 · 520000000101 排名下降：第12名 → 第19名（↓7）";
    const std::string overtaken = "连衣裙 · 520000000101 被超过：标题new（店new）等1个商品";
    const std::string lost = "连衣裙 · 520000000101 搜索不到了（上次第19名）";

    // Day 1: a first check compares with nothing.
    ASSERT_TRUE(history->record(Found(kDay1 + 3600, 12, {Kept(10, "a"), Kept(11, "b")})).ok());
    AlertRun first = run(kDay1 + 3700);
    EXPECT_EQ(first.storeError, "");
    EXPECT_TRUE(first.raised.empty());
    EXPECT_TRUE(first.channels.empty()) << "nothing to send, nothing sent";
    EXPECT_TRUE(desktop.digests.empty());

    // Day 2: down 7 places, a newcomer directly above. The robot answers a 500.
    ASSERT_TRUE(history
                    ->record(Found(kDay1 + kDay + 3600, 19,
                                   {Kept(10, "a"), Kept(17, "b"), Kept(18, "new")}))
                    .ok());
    robot.answers = {{false, "HTTP 500"}, {false, "HTTP 502"}};
    AlertRun second = run(kDay1 + kDay + 3700);
    EXPECT_EQ(second.storeError, "");
    EXPECT_EQ(Texts(second.raised), (std::vector<std::string>{drop, overtaken}));
    ASSERT_EQ(second.channels.size(), 2u);
    EXPECT_EQ(ChannelLine(second.channels[0]), "已送达：桌面通知");
    EXPECT_EQ(second.channels[0].alerts, 2);
    EXPECT_EQ(ChannelLine(second.channels[1]), "送达失败：群机器人：HTTP 500");
    ASSERT_EQ(desktop.digests.size(), 1u);
    EXPECT_EQ(Texts(desktop.digests[0]), (std::vector<std::string>{drop, overtaken}));

    // The same day again: nothing new. The robot's digest is tried again, and fails again.
    AlertRun again = run(kDay1 + kDay + 7200);
    EXPECT_TRUE(again.raised.empty());
    ASSERT_EQ(again.channels.size(), 1u);
    EXPECT_EQ(ChannelLine(again.channels[0]), "送达失败：群机器人：HTTP 502");
    EXPECT_EQ(desktop.digests.size(), 1u) << "the desktop had everything already";

    // Day 3: not found. The robot is back: the two waiting alerts and the new one in one digest.
    ASSERT_TRUE(history->record(NotFound(kDay1 + 2 * kDay + 3600)).ok());
    AlertRun third = run(kDay1 + 2 * kDay + 3700);
    EXPECT_EQ(Texts(third.raised), std::vector<std::string>{lost});
    ASSERT_EQ(third.channels.size(), 2u);
    EXPECT_EQ(ChannelLine(third.channels[1]), "已送达：群机器人");
    EXPECT_EQ(third.channels[1].alerts, 3);
    ASSERT_EQ(robot.digests.size(), 3u);
    EXPECT_EQ(Texts(robot.digests[2]), (std::vector<std::string>{drop, overtaken, lost}));
    EXPECT_EQ(Texts(desktop.digests.at(1)), std::vector<std::string>{lost});

    // Acknowledged: never sent again.
    AlertRun last = run(kDay1 + 2 * kDay + 7200);
    EXPECT_TRUE(last.raised.empty());
    EXPECT_TRUE(last.channels.empty());
    EXPECT_EQ(robot.digests.size(), 3u);
    EXPECT_EQ(desktop.digests.size(), 2u);

    Stored<std::vector<AlertRecord>> stored = alerts->alerts(10);
    ASSERT_TRUE(stored.ok()) << stored.error;
    ASSERT_EQ(stored.value.size(), 3u);
    EXPECT_EQ(stored.value[0].alert.text, lost);
    EXPECT_EQ(stored.value[2].alert.text, drop);
    EXPECT_EQ(stored.value[2].raisedAt, kDay1 + kDay + 3700);
    EXPECT_EQ(stored.value[2].deliveries,
              (std::vector<Delivery>{{AlertChannelId::Desktop, DeliveryState::Sent, "", 1},
                                     {AlertChannelId::Robot, DeliveryState::Sent, "", 3}}));
}

// Kinds switched off raise nothing; without channels alerts are still stored, undelivered
// nowhere.
TEST_F(RunAlertsTest, SettingsDecideWhatIsRaisedAndChannelsWhereItGoes) {
    ASSERT_TRUE(history->record(Found(kDay1, 12, {Kept(11, "a")})).ok());
    ASSERT_TRUE(history->record(Found(kDay1 + 60, 19, {Kept(18, "new")})).ok());
    settings.drop = false;
    AlertRun run = RunAlerts(*alerts, settings, {}, kDay1 + 120, kDay1);
    EXPECT_EQ(run.storeError, "");
    EXPECT_EQ(Texts(run.raised),
              std::vector<std::string>{"连衣裙 · 520000000101 被超过：标题new（店new）等1个商品"});
    EXPECT_TRUE(run.channels.empty());
    ASSERT_EQ(alerts->alerts(10).value.size(), 1u);
    EXPECT_TRUE(alerts->alerts(10).value[0].deliveries.empty());
}

// When the history refuses the alerts, nothing is sent; the next run raises them again, since
// none was kept, and sends them.
TEST_F(RunAlertsTest, AlertsTheHistoryCannotKeepAreNotSent) {
    ASSERT_TRUE(history->record(Found(kDay1, 12, {})).ok());
    ASSERT_TRUE(history->record(Found(kDay1 + 60, 30, {})).ok());
    RawSql(location).exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON alert_deliveries "
        "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    AlertRun refused = run(kDay1 + 120);
    EXPECT_NE(refused.storeError.find("database or disk is full"), std::string::npos)
        << refused.storeError;
    EXPECT_TRUE(refused.raised.empty());
    EXPECT_TRUE(refused.channels.empty());
    EXPECT_TRUE(desktop.digests.empty());
    EXPECT_TRUE(robot.digests.empty());

    RawSql(location).exec("DROP TRIGGER refuse");
    AlertRun next = run(kDay1 + 180);
    EXPECT_EQ(next.storeError, "");
    EXPECT_EQ(Texts(next.raised),
              std::vector<std::string>{"连衣裙 · 520000000101 排名下降：第12名 → 第30名（↓18）"});
    EXPECT_EQ(next.channels.size(), 2u);
    EXPECT_EQ(desktop.digests.size(), 1u);
}

TEST(RunAlerts, ChannelLinesAndTheTestAlert) {
    EXPECT_EQ(ChannelLine({AlertChannelId::Mail, {false, "535 认证失败"}, 2}),
              "送达失败：邮件：535 认证失败");
    EXPECT_EQ(ChannelLine({AlertChannelId::Desktop, {true, ""}, 1}), "已送达：桌面通知");
    EXPECT_EQ(ChannelLine({AlertChannelId::Robot, {false, "HTTP 429\n{\"errcode\":130101}"}, 1}),
              "送达失败：群机器人：HTTP 429 {\"errcode\":130101}");

    RecordingChannel desktop{AlertChannelId::Desktop};
    RecordingChannel mail{AlertChannelId::Mail};
    mail.answers = {{false, "连接被拒绝"}};
    const std::vector<ChannelOutcome> outcomes = SendTestAlert({&desktop, &mail}, 1'797'350'400);
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(ChannelLine(outcomes[0]), "已送达：桌面通知");
    EXPECT_EQ(ChannelLine(outcomes[1]), "送达失败：邮件：连接被拒绝");
    for (const RecordingChannel* channel : {&desktop, &mail}) {
        ASSERT_EQ(channel->digests.size(), 1u);
        ASSERT_EQ(channel->digests[0].size(), 1u);
        EXPECT_EQ(channel->digests[0][0].alert.text, kTestAlertText);
        EXPECT_EQ(channel->digests[0][0].raisedAt, 1'797'350'400);
    }
}

}  // namespace
}  // namespace quillet
