#include "alert/robot_channel.h"

#include <chrono>

#include "alert/robot_message.h"
#include "net/http_transfer.h"

namespace quillet {

namespace {

constexpr long kConnectTimeoutMs = 10000;
constexpr long kTotalTimeoutMs = 30000;

// Why the request got no answer, without the address.
std::string transferReason(const net::TransferResult& result) {
    using E = net::TransferError;
    if (net::TransferTimedOut(result)) {
        return "超时未回答";
    }
    if (net::CertificateRejected(result)) {
        return "证书验证失败";
    }
    switch (result.error) {
        case E::Connect:
            return "连接失败";
        case E::Send:
            return "加密连接或发送失败";
        case E::NoResponse:
            return "没有回答";
        case E::BodyRead:
            return "回答中断";
        case E::TooLarge:
            return "回答过大";
        case E::None:
            return "";
        default:
            return "请求无法发出";
    }
}

}  // namespace

RobotChannel::RobotChannel(std::string webhook, std::string secret, Clock clock)
    : webhook_(std::move(webhook)), secret_(std::move(secret)), clock_(std::move(clock)) {
    if (!clock_) {
        clock_ = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                .count();
        };
    }
}

DeliveryResult RobotChannel::send(const std::vector<AlertRecord>& alerts) {
    if (alerts.empty()) {
        return DeliveryResult{true, ""};
    }
    if (!net::IsHttpUrl(webhook_)) {
        return DeliveryResult{false, "机器人地址无效"};
    }
    const RobotRequest built = BuildRobotRequest(webhook_, secret_, alerts, clock_());
    net::TransferRequest request;
    request.url = built.url;
    request.verb = "POST";
    request.body = built.body;
    request.headerLines = {"Content-Type: application/json; charset=utf-8"};
    // A robot that moves is no robot of the user's: a redirected POST would not arrive anyway.
    request.followRedirects = false;
    request.connectTimeoutMs = kConnectTimeoutMs;
    request.totalTimeoutMs = kTotalTimeoutMs;
    request.verifyTls = true;
    // No session and no network settings: alerts never carry the marketplace's cookies, never
    // wait for its pace, and never go through the proxy meant for it.
    request.session = nullptr;
    request.settings = nullptr;
    const net::TransferResult result = net::PerformTransfer(request);
    DeliveryResult verdict =
        result.error != net::TransferError::None
            ? DeliveryResult{false, transferReason(result)}
            : RobotVerdict(result.status, result.body, RobotFormatOf(webhook_));
    verdict.reason = WithoutSecrets(std::move(verdict.reason), RobotSecrets(webhook_, secret_));
    return verdict;
}

}  // namespace quillet
