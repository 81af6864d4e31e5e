// Subcommands as the command line hands them out: each one a row of a table, its own options
// and arguments passed through untouched, in the test's own process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QStringList>
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace quillet {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

QStringList received;

int remember(const QStringList& arguments) {
    received = arguments;
    return 7;
}

constexpr Subcommand kTable[] = {
    {"track", "Checks watched ranks.", remember},
    {"other", "Does something else.", remember},
};

std::optional<int> run(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    int argc = static_cast<int>(words.size());
    received.clear();
    return RunCommandLine(argc, argv.data(), kTable);
}

TEST(Subcommands, TheNamedRowRunsWithEverythingAfterItsName) {
    // Options after the name are the subcommand's, even those the program itself knows.
    EXPECT_EQ(run({"quillet", "track", "add", "连衣裙", "520000000101", "--paid", "--help"}), 7);
    EXPECT_THAT(received, ElementsAre("add", "连衣裙", "520000000101", "--paid", "--help"));
    EXPECT_EQ(run({"quillet", "other"}), 7);
    EXPECT_TRUE(received.isEmpty());
}

TEST(Subcommands, UnknownNamesAndProgramOptionsBeforeTheName) {
    EXPECT_EQ(run({"quillet", "trak"}), kUsageError);
    EXPECT_EQ(run({"quillet", "--bogus", "track"}), kUsageError);
    EXPECT_TRUE(received.isEmpty());
    // The window's own toolkit options alone leave the window to open.
    EXPECT_EQ(run({"quillet", "-style", "fusion"}), std::nullopt);
}

TEST(Subcommands, HelpListsEveryRow) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(run({"quillet", "--help"}), 0);
    const std::string help = ::testing::internal::GetCapturedStdout();
    EXPECT_THAT(help, HasSubstr("track"));
    EXPECT_THAT(help, HasSubstr("Checks watched ranks."));
    EXPECT_THAT(help, HasSubstr("other"));
    EXPECT_THAT(help, HasSubstr("command"));
}

}  // namespace
}  // namespace quillet
