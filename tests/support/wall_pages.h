#pragma once
// Small stand-ins for the pages the marketplace sends, with status 200, in place of the answer a
// request expects: its login page and its "slide to verify" page. Each holds the markers the
// program knows and nothing of any answer. One page is GBK and carries only the Chinese
// slider text, so its wall is found only by decoding it.

#include <string>
#include <vector>

#include "net/login_wall.h"
#include "text/codepage.h"

namespace quillet::test {

struct WallPage {
    std::string name;
    std::string body;
    std::string contentType;
    LoginWall wall;
    // Without a session, as these tests run.
    std::string message() const { return LoginWallNotice(wall, false); }
};

inline std::string loginPageHtml() {
    return "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\" />\n"
           "<title>淘宝网 - 淘！我喜欢</title>\n</head>\n<body>\n<div class=\"login-box\">\n"
           "<form id=\"login-form\" action=\"/newlogin/login.do\" method=\"post\">\n"
           "<input name=\"fm-login-id\" type=\"text\" placeholder=\"会员名/邮箱/手机号\" />\n"
           "<input name=\"fm-login-password\" type=\"password\" />\n"
           "<button type=\"submit\">登录</button>\n</form>\n</div>\n</body>\n</html>\n";
}

inline std::string verifyPageHtml() {
    return "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\" />\n"
           "<title>验证码拦截</title>\n</head>\n<body>\n<div id=\"nocaptcha\">\n"
           "<span id=\"nc_1_n1z\" class=\"nc_iconfont btn_slide\"></span>\n"
           "<div class=\"scale_text\">请按住滑块，拖动到最右边</div>\n</div>\n"
           "<script>var config = {\"x5secdata\": \"xg5e1b4c0d\"};</script>\n</body>\n</html>\n";
}

// GBK bytes, with the slider text as the page's only marker.
inline std::string gbkSliderPage() {
    return utf8ToGbk(
        "<html>\n<head>\n<meta charset=\"gbk\" />\n<title>安全验证</title>\n</head>\n<body>\n"
        "<div class=\"scale_text\">请按住滑块，拖动到最右边</div>\n</body>\n</html>\n");
}

// The pages every feature is tried with.
inline std::vector<WallPage> wallPages() {
    return {
        {"login page", loginPageHtml(), "text/html;charset=UTF-8", LoginWall::Login},
        {"verification page", verifyPageHtml(), "text/html;charset=UTF-8", LoginWall::Verify},
        {"GBK slider page", gbkSliderPage(), "text/html;charset=GBK", LoginWall::Verify},
    };
}

}  // namespace quillet::test
