#pragma once
// The request to the suggestion endpoint, kept apart from what is made of its answer.

#include <string>
#include <string_view>

namespace quillet {

// The suggestion endpoint's address for a keyword: every byte of its UTF-8 form escaped,
// followed by the fixed query tail the endpoint expects.
std::string SuggestAddress(std::string_view keyword);

// The endpoint's answer for a keyword as text: up to its first zero byte, broken UTF-8
// replaced. Empty when the request fails. Throws StopRequested only when the job is stopped.
std::string FetchSuggestionAnswer(std::string_view keyword);

}  // namespace quillet
