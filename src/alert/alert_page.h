#pragma once
// The alert page (VIP功能 › 排名提醒): its controls, fixed texts, and the settings and history
// the handlers work through.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "alert/alert.h"

namespace quillet {

inline constexpr const char* kDropSwitch = "选择框_下降提醒";
inline constexpr const char* kDropPlacesBox = "编辑框_下降名次";
inline constexpr const char* kTop10Switch = "选择框_前十提醒";
inline constexpr const char* kLostSwitch = "选择框_消失提醒";
inline constexpr const char* kOvertakenSwitch = "选择框_超越提醒";
inline constexpr const char* kFailingSwitch = "选择框_失败提醒";
inline constexpr const char* kDesktopSwitch = "选择框_桌面通知";
inline constexpr const char* kWebhookBox = "编辑框_群机器人";
inline constexpr const char* kWebhookSecretBox = "编辑框_机器人密钥";
inline constexpr const char* kSmtpBox = "编辑框_邮件服务器";
inline constexpr const char* kSmtpUserBox = "编辑框_邮箱账号";
inline constexpr const char* kSmtpPasswordBox = "编辑框_邮箱密码";
inline constexpr const char* kMailToBox = "编辑框_收件人";
inline constexpr const char* kSaveAlertsButton = "按钮_保存提醒";
inline constexpr const char* kTestAlertButton = "按钮_测试提醒";
inline constexpr const char* kAlertStatusLabel = "标签_提醒状态";
inline constexpr const char* kAlertList = "超级列表框_提醒";
// The list's menu: 查看排名上方, 查看排名曲线 (the watch list's captions) and the export.
inline constexpr const char* kAlertMenu = "排名提醒";

// The status line's texts.
inline constexpr const char* kAlertsSaved = "已保存";
inline constexpr const char* kTestSentPrefix = "测试提醒已发送：";
inline constexpr const char* kSendFailedPrefix = "发送失败：";
inline constexpr const char* kNoChannelSet = "没有设置任何提醒方式";
inline constexpr const char* kAlertSaveFailed = "提醒设置无法保存：";

// The newest alerts the list shows.
inline constexpr int kAlertListRows = 200;

// Where the alert settings live; the program keeps them in its settings file.
class AlertSettingsStore {
public:
    virtual ~AlertSettingsStore() = default;
    virtual AlertSettings load() = 0;
    // "" once saved, else why not.
    virtual std::string save(const AlertSettings& settings) = 0;
};

using AlertChannels = std::vector<std::unique_ptr<AlertChannel>>;

struct AlertAccess {
    std::shared_ptr<AlertSettingsStore> settings;
    // The history's alerts, opened by the first job that needs them (the store, or null and
    // the reason).
    std::function<std::pair<std::shared_ptr<AlertStore>, std::string>()> open;
    // The channels the settings set, ready to send.
    std::function<AlertChannels(const AlertSettings&)> channels;
};

}  // namespace quillet
