#pragma once
// Rules of the account page, free of any toolkit: the nick in the marketplace's login cookie and
// the request interval typed by the user.

#include <optional>
#include <string>
#include <string_view>

namespace quillet {

// The nick the login cookie `_nk_` holds: URL-encoded, with \uXXXX escapes for the characters
// beyond ASCII. Decoded without a script engine; a broken escape is kept as written, and a lone
// surrogate becomes U+FFFD.
std::string NickFromCookie(std::string_view value);

// The interval as typed: whole milliseconds 0..600000, blanks around allowed; nothing otherwise.
std::optional<int> ParseRequestInterval(std::string_view text);

}  // namespace quillet
