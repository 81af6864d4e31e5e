#pragma once
// The login state as the window tells it: the status line of the account page, and the words
// every feature uses when the marketplace answers with a login or verification page.

#include <string>

#include "net/login_wall.h"
#include "ui/ui.h"

namespace quillet {

inline constexpr const char* kLoginStatusLabel = "标签_登录状态";
inline constexpr const char* kNotLoggedInText = "未登录";
inline constexpr const char* kLoggedInPrefix = "已登录：";
inline constexpr const char* kLoginExpiredPrefix = "登录已过期：";

// "未登录", "已登录：" + nick or "登录已过期：" + nick.
std::string LoginStatusText(bool loggedIn, bool expired, const std::string& nick);

// Whether the calling job's network holds a logged-in session (expired or not).
bool CurrentlyLoggedIn();
// The status line from the calling job's session (none: not logged in).
std::string CurrentLoginStatusText();

// Tells the user of a wall in the feature's own box. A login page met while a session is held
// means the session has expired: the account page's status says so, and the text asks for a
// new login; without a session the text says where to log in.
void TellLoginWall(Ui& ui, LoginWall wall, int style, const std::string& caption);

}  // namespace quillet
