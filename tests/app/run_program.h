#pragma once
// Runs the built program as a process, the way a user, a timer or a server runs it: with the
// test's environment less everything that would give it a display.

#include <string>
#include <vector>

namespace quillet::test {

struct Outcome {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

Outcome runProgram(const std::vector<std::string>& arguments);
// The same with the program run by another one, as in {"faketime", "2026-12-01 10:00:00"}.
Outcome runProgramUnder(const std::vector<std::string>& runner,
                        const std::vector<std::string>& arguments);

}  // namespace quillet::test
