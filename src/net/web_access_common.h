#pragma once
// Pieces the three request operations share.

#include <string>
#include <string_view>

namespace quillet::net {

// The verb of a method number; numbers outside 0..7 mean GET.
std::string_view VerbOf(int method);

// Whether needle occurs in text; ASCII letter case ignored when asked.
bool ContainsText(std::string_view text, std::string_view needle, bool ignoreCase);

// Completes the caller's header text with the defaults the two object-like operations share,
// each only when missing (searches are case-sensitive), in this order: Accept, Referer,
// Accept-Language, the User-Agent when one is given, and for POST (method 1) the form's
// Content-Type.
void CompleteDefaultHeaders(std::string& headers, std::string_view url, int method,
                            std::string_view userAgent = {});

}  // namespace quillet::net
