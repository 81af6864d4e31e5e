#include "suggest/suggest_fetch.h"

#include <algorithm>

#include "net/endpoints.h"
#include "net/web_access.h"
#include "text/codepage.h"
#include "text/coding.h"

namespace quillet {

namespace {
// Both values are what the endpoint's own page sends; the endpoint answers JSONP only with them.
constexpr std::string_view kQueryTail =
    "&_ksTS=1499418900615_2121&callback=jsonp2122&k=1&area=c2c&bucketid=5";
}  // namespace

std::string SuggestAddress(std::string_view keyword) {
    return Endpoint("suggest") + "/sug?code=utf-8&q=" + urlEncode(keyword, false, true) +
           std::string(kQueryTail);
}

std::string FetchSuggestionAnswer(std::string_view keyword, LoginWall* wall) {
    Bytes body = WebAccessObject(SuggestAddress(keyword));
    if (wall != nullptr) {
        *wall = body.find("\"result\"") == Bytes::npos ? FindLoginWall(body) : LoginWall::None;
    }
    // Taken as text, the answer ends at a zero byte; broken UTF-8 is replaced rather than kept.
    body.resize(std::min(body.find('\0'), body.size()));
    return sanitizeUtf8(body);
}

}  // namespace quillet
