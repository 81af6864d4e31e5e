#include "net/login_wall.h"

#include <string>

#include "text/codepage.h"

namespace quillet {

namespace {

struct Marker {
    std::string_view text;
    LoginWall wall;
};

// A login form wins over a slider: the login page itself may carry one, and logging in is what
// it asks for. The access-denied page the marketplace redirects to ("/_____tmd_____/punish")
// names its captcha in its script configuration even where the slider is drawn later.
constexpr Marker kAsciiMarkers[] = {
    {R"(name="fm-login-id")", LoginWall::Login},
    {R"(<form id="login-form")", LoginWall::Login},
    {R"(id="nc_1_n1z")", LoginWall::Verify},
    {"/_____tmd_____/punish", LoginWall::Verify},
    {"x5secdata", LoginWall::Verify},
    {R"("action":"captcha")", LoginWall::Verify},
};

constexpr Marker kTextMarkers[] = {
    {"请按住滑块，拖动到最右边", LoginWall::Verify},
};

}  // namespace

LoginWall FindLoginWall(std::string_view body) {
    for (const Marker& m : kAsciiMarkers) {
        if (body.find(m.text) != std::string_view::npos) {
            return m.wall;
        }
    }
    // A GBK page is decoded whole rather than searched for the marker's GBK bytes, which could
    // start on the second byte of a character.
    std::string decoded;
    if (!isValidUtf8(body)) {
        decoded = gbkToUtf8(body);
        body = decoded;
    }
    for (const Marker& m : kTextMarkers) {
        if (body.find(m.text) != std::string_view::npos) {
            return m.wall;
        }
    }
    return LoginWall::None;
}

std::string_view LoginWallMessage(LoginWall wall) {
    switch (wall) {
        case LoginWall::Login:
            return kLoginWallMessage;
        case LoginWall::Verify:
            return kVerifyWallMessage;
        case LoginWall::None:
            break;
    }
    return {};
}

std::string LoginWallNotice(LoginWall wall, bool sessionSent) {
    if (wall != LoginWall::Login) {
        return std::string(LoginWallMessage(wall));
    }
    if (sessionSent) {
        return std::string(kLoginAgainMessage);
    }
    return std::string(kLoginWallMessage) + std::string(kLoginWallHint);
}

}  // namespace quillet
