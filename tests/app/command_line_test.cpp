// The installed program's command line, run as a process the way a user or a timer runs it:
// with no display and no window-toolkit platform in its environment.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

struct Outcome {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the program with these arguments in the test's environment less everything that would
// give it a display.
Outcome runProgram(const std::vector<std::string>& arguments) {
    const fs::path folder =
        fs::temp_directory_path() / ("quillet-cli-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path out = folder / "out", err = folder / "err";

    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string line(*entry);
        const std::string name = line.substr(0, line.find('='));
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "QT_QPA_PLATFORM") {
            environment.push_back(line);
        }
    }
    std::vector<std::string> argv{QUILLET_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto pointers = [](std::vector<std::string>& texts) {
        std::vector<char*> result;
        for (std::string& text : texts) {
            result.push_back(text.data());
        }
        result.push_back(nullptr);
        return result;
    };
    std::vector<char*> argp = pointers(argv), envp = pointers(environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    Outcome run;
    if (posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data()) == 0) {
        int wstatus = 0;
        ::waitpid(pid, &wstatus, 0);
        run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = readAll(out);
    run.err = readAll(err);
    fs::remove_all(folder);
    return run;
}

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
