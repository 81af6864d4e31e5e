// The installed program's command line, run as a process the way a user or a timer runs it:
// with no display and no window-toolkit platform in its environment.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.h"

namespace {

using quillet::test::Outcome;
using quillet::test::runProgram;
using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(CommandLine, VersionAndHelpNeedNoDisplay) {
    for (const char* option : {"--version", "-v"}) {
        const Outcome run = runProgram({option});
        EXPECT_EQ(run.status, 0) << option << run.err;
        EXPECT_EQ(run.out, "quillet " QUILLET_VERSION "\n") << option;
        EXPECT_EQ(run.err, "") << option;
    }
    for (const char* option : {"--help", "-h"}) {
        const Outcome run = runProgram({option});
        EXPECT_EQ(run.status, 0) << option << run.err;
        EXPECT_THAT(run.out, HasSubstr("Usage: "));
        EXPECT_THAT(run.out, HasSubstr("--help"));
        EXPECT_THAT(run.out, HasSubstr("--version"));
        // The window toolkit's options are accepted but not advertised.
        EXPECT_THAT(run.out, ::testing::Not(HasSubstr("platform")));
    }
}

TEST(CommandLine, WhatItCannotReadIsOneLineAndTheHelpHint) {
    struct Case {
        std::vector<std::string> arguments;
        std::string firstLine;
    };
    const Case cases[] = {
        {{"--bogus"}, "quillet: Unknown option 'bogus'."},
        {{"-x"}, "quillet: Unknown option 'x'."},
        {{"--version", "--frobnicate"}, "quillet: Unknown option 'frobnicate'."},
        {{"no-such-command"}, "quillet: Unknown command 'no-such-command'."},
        {{"-platform"}, "quillet: Missing value after '-platform'."},
    };
    for (const Case& c : cases) {
        const Outcome run = runProgram(c.arguments);
        EXPECT_EQ(run.status, 2) << c.firstLine;
        EXPECT_EQ(run.err, c.firstLine + "\nTry 'quillet --help' for more information.\n");
        EXPECT_EQ(run.out, "");
    }
}

TEST(CommandLine, WithoutArgumentsItOpensTheWindow) {
    // The same environment that serves --version has no display for a window: the program gets
    // as far as the window toolkit's platform, and the toolkit refuses to go on without one.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, std::vector<std::string>{"-style", "fusion"}}) {
        const Outcome run = runProgram(arguments);
        EXPECT_NE(run.status, 0);
        EXPECT_THAT(run.err, HasSubstr("platform plugin"));
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
