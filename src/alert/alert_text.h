#pragma once
// Building the alerts' texts piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on
// "literal" + std::string&&, so texts are appended into one string instead.

#include <initializer_list>
#include <string>
#include <string_view>

namespace quillet {

inline std::string Cat(std::initializer_list<std::string_view> parts) {
    std::string text;
    std::size_t size = 0;
    for (std::string_view part : parts) {
        size += part.size();
    }
    text.reserve(size);
    for (std::string_view part : parts) {
        text.append(part);
    }
    return text;
}

}  // namespace quillet
