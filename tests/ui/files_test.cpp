/*
 * Exercises the file helpers of ui/files.h against a real folder. The Folder fixture gives each
 * test its own empty directory under the temp folder and removes it afterwards, and every path is
 * built through JoinPath, so the joining rule is exercised along with each helper. The tests cover
 * byte-exact writes and reads, keeping an existing folder, whole-name wildcard lookup, numbered
 * names built from long addresses, the cleaning of names and extensions that arrive from the
 * network, and how the program folder is chosen.
 */
#include "ui/files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace quillet {
namespace {

namespace fs = std::filesystem;

class Folder : public ::testing::Test {
protected:
    void SetUp() override {
        // The random seed plus the test name keeps the folders of different tests and runs apart.
        // remove_all before creating clears anything left by an interrupted earlier run.
        root =
            fs::temp_directory_path() /
            ("quillet-files-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }
    std::string path(const std::string& name) const { return JoinPath(root.string(), name); }
    fs::path root;
};

TEST_F(Folder, WriteReplacesAndReadGivesTheSameBytes) {
    // The explicit length 4 keeps the embedded NUL, which a C string would end at, and the 0xff
    // byte. The longer first write checks that a rewrite truncates the file instead of overwriting
    // in place.
    Bytes bytes("a\0b\xff", 4);
    WriteFileBytes(path("x.bin"), "longer content first");
    WriteFileBytes(path("x.bin"), bytes);
    EXPECT_EQ(ReadFileBytes(path("x.bin")), bytes);
    EXPECT_EQ(ReadFileBytes(path("missing.bin")), "");
}

TEST_F(Folder, CreateFolderKeepsAnExistingFolder) {
    CreateFolder(path("主图"));
    WriteFileBytes(path("主图/001.jpg"), "x");
    CreateFolder(path("主图"));
    EXPECT_EQ(ReadFileBytes(path("主图/001.jpg")), "x");
}

// "001.*" must not return "0010.jpg", because the pattern matches the whole name. The result is
// the bare file name, not the path. Directories are skipped, and a folder that does not exist
// gives "".
TEST_F(Folder, FindFirstMatchingFileMatchesWildcardsOnWholeNames) {
    WriteFileBytes(path("002.png"), "p");
    WriteFileBytes(path("001.jpg"), "j");
    WriteFileBytes(path("0010.jpg"), "x");
    CreateFolder(path("003.dir"));
    EXPECT_EQ(FindFirstMatchingFile(path("001.*")), "001.jpg");
    EXPECT_EQ(FindFirstMatchingFile(path("002.*")), "002.png");
    EXPECT_EQ(FindFirstMatchingFile(path("003.*")), "");  // folders are not files
    EXPECT_EQ(FindFirstMatchingFile(path("*.png")), "002.png");
    EXPECT_EQ(FindFirstMatchingFile(path("nothing/001.*")), "");
}

// The 300-letter extension pushes the name past 255 bytes, so the helper must shorten it. The
// number is padded to three digits (001) but keeps all four in 1000. The write and read prove the
// shortened name is one the file system accepts.
TEST_F(Folder, NumberedFileNameOfAnyAddressCanBeWritten) {
    const std::string extension(300, 'a');
    for (int number : {1, 1000}) {
        const std::string name = NumberedFileName(number, "https://img.x/p." + extension + "?x=1");
        EXPECT_LE(name.size(), 255u);
        EXPECT_EQ(name.substr(0, 6), number == 1 ? "001.aa" : "1000.a");
        WriteFileBytes(path(name), "picture");
        EXPECT_EQ(ReadFileBytes(path(name)), "picture") << name;
    }
}

// Slashes and backslashes become "_". "." and ".." get a leading "_", so they no longer name the
// current or parent folder. An empty name becomes "_", and NUL and newline become "_".
TEST(SafeNames, NetworkNamesCannotLeaveTheirFolder) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"新款 连衣裙", "新款 连衣裙"},
        {"../../etc", ".._.._etc"},
        {"a/b\\c", "a_b_c"},
        {"..", "_.."},
        {".", "_."},
        {"", "_"},
        {std::string("nul\0name\n", 9), "nul_name_"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SafeFileName(c.in), c.out) << c.in;
    }
    // 100 three-byte characters make 300 bytes. The cut must stay within 255 bytes and end on a
    // character boundary, so its length is a multiple of 3.
    std::string longName;
    for (int i = 0; i < 100; ++i) {
        longName += "图";  // three bytes each
    }
    std::string cut = SafeFileName(longName);
    EXPECT_LE(cut.size(), 255u);
    EXPECT_EQ(cut.size() % 3, 0u);  // never cut inside a character
}

// Only the leading run of letters and digits is kept, so the extension stops at "?" or "_", and
// one that starts with "/" comes out empty.
TEST(SafeNames, ExtensionKeepsLeadingLettersAndDigits) {
    EXPECT_EQ(SafeExtension("jpg?x=1"), "jpg");
    EXPECT_EQ(SafeExtension("png"), "png");
    EXPECT_EQ(SafeExtension("/../x"), "");
    EXPECT_EQ(SafeExtension("webp_q90"), "webp");
}

// The bin folder counts as installed only when the sibling share/applications folder holds a
// desktop entry named after QUILLET_APP_ID.
TEST(ProgramFolderRule, AnInstalledProgramIsToldByItsDesktopEntry) {
    const fs::path prefix =
        fs::temp_directory_path() / ("quillet-prefix-" + std::to_string(::getpid()));
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share/applications");
    EXPECT_FALSE(IsInstalledProgramFolder((prefix / "bin").string()));
    // Another program's entry says nothing about this one.
    std::ofstream(prefix / "share/applications/org.example.Other.desktop") << "[Desktop Entry]\n";
    EXPECT_FALSE(IsInstalledProgramFolder((prefix / "bin").string()));
    std::ofstream(prefix / "share/applications" / (std::string(QUILLET_APP_ID) + ".desktop"))
        << "[Desktop Entry]\n";
    EXPECT_TRUE(IsInstalledProgramFolder((prefix / "bin").string()));
    fs::remove_all(prefix);
}

TEST(ProgramFolderRule, IsTheExecutableFolderWhenWritable) {
    // Tests run as a writable build tree, so the executable's own folder is chosen.
    EXPECT_EQ(ProgramFolder(), fs::read_symlink("/proc/self/exe").parent_path().string());
}

}  // namespace
}  // namespace quillet
