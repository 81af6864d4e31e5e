/*
 * Starts the built program with posix_spawn and returns its exit status and the full text of its
 * standard output and error. Both streams go to files in a temporary folder named after the test's
 * process id, are read back after waitpid, and the folder is then deleted. runProgram is
 * runProgramUnder with no runner. A runner's words come first in argv, so the runner is what gets
 * spawned and the program path becomes one of its arguments. The child's environment is the test's
 * own, less the three variables that name a display or toolkit platform.
 */
#include "run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace quillet::test {

namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

Outcome runProgram(const std::vector<std::string>& arguments) {
    return runProgramUnder({}, arguments);
}

Outcome runProgramUnder(const std::vector<std::string>& runner,
                        const std::vector<std::string>& arguments) {
    // The folder depends only on the pid and each call deletes it at the end, so calls from one
    // test process must run one after another.
    const fs::path folder =
        fs::temp_directory_path() / ("quillet-cli-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path out = folder / "out", err = folder / "err";

    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string line(*entry);
        // The name is the text before the first '='; an entry with no '=' is compared whole.
        const std::string name = line.substr(0, line.find('='));
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "QT_QPA_PLATFORM") {
            environment.push_back(line);
        }
    }
    std::vector<std::string> argv = runner;
    argv.push_back(QUILLET_PROGRAM);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // The char pointers point into the strings of argv and environment, so those vectors must stay
    // alive and unchanged until posix_spawn has run.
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
    // posix_spawn does no PATH search, so argp[0] must be a path; if the spawn fails, status stays
    // -1 and the read-back files are typically absent.
    if (posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data()) == 0) {
        int wstatus = 0;
        ::waitpid(pid, &wstatus, 0);
        // A child killed by a signal reports 128 plus its number; SIGABRT, for example, gives 128
        // + 6 = 134.
        run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = readAll(out);
    run.err = readAll(err);
    fs::remove_all(folder);
    return run;
}

}  // namespace quillet::test
