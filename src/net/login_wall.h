#pragma once
// The marketplace's way of refusing an answer: in place of the JSON or page a request expects,
// it sends a login page or a "slide to verify" page, with status 200. Recognised here, in one
// place, so that every feature tells the user with the same words.
//
// Ask only where the expected answer is missing (no listItem, no title markers, no JSON): an
// ordinary page may well link to the login page without being one.

#include <string>
#include <string_view>

namespace quillet {

enum class LoginWall { None, Login, Verify };

// Which wall the body of an answer is, if any. The body may be the raw bytes in any charset
// or text already decoded: the ASCII markers are looked for first, then the Chinese ones in
// UTF-8, and in GBK when the body is not valid UTF-8.
LoginWall FindLoginWall(std::string_view body);

// What the user is told once per press that met the wall; empty for LoginWall::None.
std::string_view LoginWallMessage(LoginWall wall);

inline constexpr std::string_view kLoginWallMessage = "网站要求登录，结果不完整。";
inline constexpr std::string_view kVerifyWallMessage = "网站要求验证，结果不完整。";
// Where the user logs in, said after the login wall's text.
inline constexpr std::string_view kLoginWallHint = "请在“VIP功能 › 账号与网络”中登录后重试。";
// The login wall although a session was sent: the marketplace no longer takes it.
inline constexpr std::string_view kLoginAgainMessage =
    "网站要求重新登录，结果不完整。请在“VIP功能 › 账号与网络”中重新登录。";

// What the user is told of a wall, knowing whether the request carried a logged-in session.
std::string LoginWallNotice(LoginWall wall, bool sessionSent);

}  // namespace quillet
