#pragma once
// What the listing-times lookup makes of the shelf answer: the form body, the picture address
// and the label texts. Plain functions over a parsed answer.

#include <string>
#include <string_view>
#include <vector>

#include "lookup/report.h"
#include "text/json_document.h"

namespace quillet {

// The item ID goes into the body exactly as typed, not encoded.
std::string ShelfPostBody(std::string_view itemId);

// "https:" in front of the answer's picture address, also when it already has a scheme.
std::string ShelfPictureAddress(std::string_view img);

// The four labels of the first record (title, creation, listing and delisting time); the two
// time stamps through FormatServiceTime with the locale's clock.
std::vector<LabelText> ShelfLabelTexts(const JsonDocument& answer, bool uses24Hour);

}  // namespace quillet
