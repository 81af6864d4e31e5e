#pragma once
// Pages a hostile or wary marketplace answers with in place of the page or data asked for.

#include <string>

#include "fake-marketplace/answers.h"

namespace quillet::fake {

// The "slide to verify" page that stands in for an answer once a client looks like a robot.
std::string verifyPage(const Site& site, const std::string& host, const std::string& target);

}  // namespace quillet::fake
