#pragma once
// The request to the suggestion endpoint, kept apart from what is made of its answer.

#include <string>
#include <string_view>

#include "net/login_wall.h"

namespace quillet {

// The suggestion endpoint's address for a keyword: every byte of its UTF-8 form escaped,
// followed by the fixed query tail the endpoint expects.
std::string SuggestAddress(std::string_view keyword);

// The endpoint's answer for a keyword as text: up to its first zero byte, broken UTF-8
// replaced. Empty when the request fails. When the body holds no "result" member and wall is
// given, wall receives the login or verification page it is instead, read from the bytes as
// they came (a GBK page does not survive as text). Throws StopRequested only when the job is
// stopped.
std::string FetchSuggestionAnswer(std::string_view keyword, LoginWall* wall = nullptr);

}  // namespace quillet
