#pragma once
// The credit-and-shelf lookup service: its addresses and the fixed header lines of its form
// posts, built from the service's base address (scheme, host and port).

#include <string>
#include <string_view>

namespace quillet {

inline constexpr std::string_view kCreditPagePath = "/credit2";
inline constexpr std::string_view kCreditPostPath = "/credit2/index/get";
inline constexpr std::string_view kShelfPagePath = "/shelf/index/init";
inline constexpr std::string_view kShelfPostPath = "/shelf/index/get";

// The configured lookup_service entry without a trailing slash.
std::string LookupServiceBase();

// base + path.
std::string ServiceUrl(std::string_view base, std::string_view path);

// The nine header lines of both posts, each ended by CR LF: Host names the base's host and
// port, Origin the base itself, Referer the credit page.
std::string ServiceHeaderLines(std::string_view base);

}  // namespace quillet
