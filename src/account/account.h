#pragma once
// The account and network page (VIP功能 › 账号与网络): its controls, texts and the settings
// store the handlers save through.

#include <memory>
#include <string>

#include "net/network_settings.h"

namespace quillet {

inline constexpr const char* kLoginWindow = "LoginWindow";
inline constexpr const char* kLoginBrowser = "LoginWindow/浏览框_登录";
inline constexpr const char* kLoginButton = "按钮_登录";
inline constexpr const char* kLogoutButton = "按钮_退出登录";
inline constexpr const char* kProxyBox = "编辑框_代理";
inline constexpr const char* kIntervalBox = "编辑框_请求间隔";
inline constexpr const char* kSaveSettingsButton = "按钮_保存设置";
inline constexpr const char* kNetworkStatusLabel = "标签_网络状态";

// The login page's path on the login host.
inline constexpr const char* kLoginPagePath = "/member/login.jhtml";

inline constexpr const char* kSettingsSaved = "已保存";
inline constexpr const char* kBadProxyPrefix = "代理地址无效：";
inline constexpr const char* kBadInterval = "请求间隔无效：须为 0 到 600000 之间的整数（毫秒）";
inline constexpr const char* kBrowserProxyAfterRestart = "；内置浏览器在程序重启后使用新的代理";

// The settings as stored, and why the store could not be read ("" when it could: a store that
// cannot be read gives the defaults).
struct StoredNetworkSettings {
    net::NetworkSettings settings;
    std::string problem;
};

// Where the network settings and the session live; the program's store keeps them in the
// settings file and the data folder.
class AccountStore {
public:
    virtual ~AccountStore() = default;
    virtual StoredNetworkSettings loadNetworkSettings() = 0;
    // "" once saved, else why not.
    virtual std::string saveNetworkSettings(const net::NetworkSettings& settings) = 0;
    // Whether an embedded browser is already running and takes a new proxy only after a restart.
    virtual bool browserProxyNeedsRestart() = 0;
    // Deletes the session held for requests, in memory and on disk.
    virtual void forgetSession() = 0;
};

struct AccountAccess {
    std::shared_ptr<AccountStore> store;
    // The settings every request reads: what is loaded or saved is put in force here.
    std::shared_ptr<net::SharedNetworkSettings> inForce;
};

}  // namespace quillet
