// The fake's group-chat robots on their own: answers shaped like each service's, the sign checks
// as the services do them (vectors computed apart, with Python's hmac), and which messages count
// as taken.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "client.h"
#include "fake-marketplace/fake_marketplace.h"

namespace quillet::fake::test {
namespace {

// Default headers for robot posts; the DingTalk hook refuses any other Content-Type.
const std::vector<std::string> kJson = {"Content-Type: application/json"};
// A text message in the shape the DingTalk and WeCom hooks read. Its content is what
// robotMessages() reports once the message is taken.
const std::string kText = R"({"msgtype":"text","text":{"content":"排名提醒（1条）\n一行"}})";

Reply post(const std::string& url, const std::string& body,
           const std::vector<std::string>& headers = kJson) {
    Request request;
    request.method = "POST";
    request.body = body;
    request.headers = headers;
    return fetch(url, request);
}

class FakeRobots : public ::testing::Test {
protected:
    FakeRobots() {
        RobotAccounts accounts;
        // The signed vectors below were computed with these secrets, so changing either one breaks
        // them.
        accounts.dingTalkSecret = "SEC0123456789abcdef钉钉";
        accounts.feishuSecret = "feishu-secret-xyz";
        market_.setRobotAccounts(accounts);
        // The signed vectors below were made at this time.
        market_.setClock([] {
            // The clock is set in milliseconds. DingTalk signs are checked against the millisecond
            // timestamp and Feishu's against seconds, as the vectors' timestamps show.
            return std::chrono::system_clock::time_point(std::chrono::milliseconds(1735689600123));
        });
    }
    // The DingTalk webhook already has a query, so the extra timestamp and sign start with '&'.
    std::string dingTalk(const std::string& query) const {
        return market_.robotWebhook(RobotService::DingTalk) + query;
    }

    FakeMarketplace market_;
};

TEST_F(FakeRobots, DingTalkChecksItsSignAsTheServiceDoes) {
    const std::string ok = R"({"errcode":0,"errmsg":"ok"})";
    const std::string noMatch =
        R"({"errcode":310000,"errmsg":"sign not match, more: [https://ding-doc.dingtalk.com/doc#/serverapi2/qf2nxq]"})";
    struct Row {
        const char* name;
        std::string query;
        std::vector<std::string> headers;
        std::string answer;
    };
    // Only the first row is taken. Each other row changes one thing: the sign's '+' left
    // unencoded, no sign, a timestamp one millisecond off, or a non-JSON Content-Type.
    const Row rows[] = {
        {"signed",
         "&timestamp=1735689600123&sign=%2B7p%2BFVyz8HJYmCiOgF1LrEDB%2F0vyrFD4S3295d5D4IE%3D",
         kJson, ok},
        // Its "+" not encoded arrives as a space.
        {"sign not URL-encoded",
         "&timestamp=1735689600123&sign=+7p+FVyz8HJYmCiOgF1LrEDB/0vyrFD4S3295d5D4IE=", kJson,
         noMatch},
        {"unsigned", "", kJson, noMatch},
        {"sign of another time",
         "&timestamp=1735689600124&sign=%2B7p%2BFVyz8HJYmCiOgF1LrEDB%2F0vyrFD4S3295d5D4IE%3D",
         kJson, noMatch},
        {"no JSON type",
         "&timestamp=1735689600123&sign=%2B7p%2BFVyz8HJYmCiOgF1LrEDB%2F0vyrFD4S3295d5D4IE%3D",
         {"Content-Type: text/plain"},
         R"({"errcode":43004,"errmsg":"无效的HTTP HEADER Content-Type"})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Reply reply = post(dingTalk(row.query), kText, row.headers);
        // Refusals also come back with status 200; the error lies in errcode.
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, row.answer);
    }
    const std::vector<RobotMessage> taken = market_.robotMessages();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].text, "排名提醒（1条）\n一行");
    EXPECT_TRUE(taken[0].signatureChecked);
}

TEST_F(FakeRobots, FeishuChecksTheSignInItsBody) {
    const std::string signedBody =
        R"({"timestamp":"1735689600","sign":"LwiuHN2qDNUOTZbVhI0CMB7PqMKeuR/aN2rxRuZ89CM=",)"
        R"("msg_type":"text","content":{"text":"hi"}})";
    const std::string hook = market_.robotWebhook(RobotService::Feishu);
    EXPECT_EQ(post(hook, signedBody).body,
              R"({"StatusCode":0,"StatusMessage":"success","code":0,"data":{},"msg":"success"})");
    std::string wrong = signedBody;
    // A body timestamp one second later keeps the sign but no longer matches it.
    wrong.replace(wrong.find("1735689600"), 10, "1735689601");
    EXPECT_EQ(
        post(hook, wrong).body,
        R"({"code":19021,"data":{},"msg":"sign match fail or timestamp is not within one hour from current time"})");
    // An extra character in the hook's token makes it unknown.
    EXPECT_EQ(
        post(hook + "0", signedBody).body,
        R"({"code":19001,"data":{},"msg":"param invalid: incoming webhook access token invalid"})");
    ASSERT_EQ(market_.robotMessages().size(), 1u);
    EXPECT_EQ(market_.robotMessages()[0].text, "hi");
}

TEST_F(FakeRobots, WeComTakesAtMost2048BytesAndThePlainHookItsShape) {
    const std::string weCom = market_.robotWebhook(RobotService::WeCom);
    // 2049 characters of content, one byte over the limit.
    const std::string longText =
        R"({"msgtype":"text","text":{"content":")" + std::string(2049, 'x') + R"("}})";
    EXPECT_EQ(post(weCom, longText).body.substr(0, 20), R"({"errcode":40058,"er)");
    EXPECT_EQ(post(weCom, kText).body, R"({"errcode":0,"errmsg":"ok"})");

    const std::string plain = market_.robotWebhook(RobotService::PlainJson);
    // The plain hook needs every field of an alert, so one with only a keyword is refused with
    // 400.
    const Reply bad = post(plain, R"({"alerts":[{"keyword":"k"}]})");
    EXPECT_EQ(bad.status, 400);
    const Reply good = post(plain, R"({"alerts":[{"keyword":"k","item":"1","kind":"drop",)"
                                   R"("text":"t","raised_at":"2025-01-01T00:00:00Z"}]})");
    EXPECT_EQ(good.status, 200);
    EXPECT_EQ(good.body, R"({"ok":true,"received":1})");
    // The two taken messages are the WeCom text and the plain alert.
    EXPECT_EQ(market_.robotMessages().size(), 2u);
}

// A fault from the command line; a spoiled answer takes no message.
TEST_F(FakeRobots, FaultsAnswerInsteadOfTheRobot) {
    const std::string signedQuery =
        "&timestamp=1735689600123&sign=%2B7p%2BFVyz8HJYmCiOgF1LrEDB%2F0vyrFD4S3295d5D4IE%3D";
    // ParseFaultOption reads the command-line form, giving the endpoint and a Fault built from
    // options such as times= and path=.
    auto [endpoint, limit] = ParseFaultOption("robots=rate-limit,times=1");
    market_.setFault(endpoint, limit);
    EXPECT_EQ(post(dingTalk(signedQuery), kText).body,
              R"({"errcode":130101,"errmsg":"send too fast, exceed 20 times per minute"})");
    // Spent: the next answer is the robot's own again.
    EXPECT_EQ(post(market_.robotWebhook(RobotService::PlainJson), "{}").status, 400);
    // With path=/alerts, the fault also answers the plain hook, with 429 and Retry-After.
    market_.setFault(endpoint, ParseFaultOption("robots=rate-limit,path=/alerts").second);
    const Reply limited = post(market_.robotWebhook(RobotService::PlainJson), "{}");
    EXPECT_EQ(limited.status, 429);
    EXPECT_NE(limited.headers.find("Retry-After: 60"), std::string::npos);
    market_.setFault(endpoint, ParseFaultOption("robots=status500").second);
    EXPECT_EQ(post(dingTalk(signedQuery), kText).status, 500);
    // No message is recorded for a post the fault answered.
    EXPECT_TRUE(market_.robotMessages().empty());
}

}  // namespace
}  // namespace quillet::fake::test
