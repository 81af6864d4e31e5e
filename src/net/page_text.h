#pragma once
// A page fetched and taken as text, as the item pages are read.

#include <string>
#include <string_view>

namespace quillet {

// The body of a WebAccessObject GET, decoded from the charset its Content-Type or its own
// <meta> declares (UTF-8 kept, GBK otherwise); empty on failure.
std::string FetchPageText(std::string_view address);

}  // namespace quillet
