/*
 * Finds the folder the program works in, reads and writes whole files there, and builds file names
 * from network texts. ProgramFolder makes its choice once, under a mutex, and later calls reuse it
 * until SetProgramFolderForTesting replaces it. The choice is the executable's own folder when it
 * is writable and not an installed copy; otherwise it is the per-user data folder, which is
 * created first. CreateFolder and WriteFileBytes let the current job run its check before they
 * change anything on disk. SafeFileName, SafeExtension and NumberedFileName keep control bytes,
 * slashes and over-long names out of the names they build.
 */
#include "ui/files.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "text/coding.h"
#include "ui/jobs.h"

namespace fs = std::filesystem;

namespace quillet {

namespace {

std::string executableFolder() {
    std::error_code error;
    // Reads the link Linux keeps to the running binary; on failure the empty result makes
    // chooseProgramFolder use the user data folder.
    fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        return {};
    }
    return exe.parent_path().string();
}

std::string userDataFolderOf() {
    // Same place as the per-user application data folder of the window toolkit.
    std::string base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::string(home) + "/.local/share";
    } else {
        // With neither variable set, the data goes under /tmp.
        base = "/tmp";
    }
    return base + "/quillet";
}

// Matches '*' wildcards against a whole name.
bool wildcardMatch(std::string_view pattern, std::string_view name) {
    size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        // Records the star's place and how much of the name had been matched when it was met.
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            // After a mismatch the star takes one more character of the name and matching starts
            // again: for "a*.txt" against "ab.txt" the star ends up covering "b".
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest, so "log*" accepts "log".
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

void checkStop() {
    if (JobState* job = CurrentJob()) {
        job->check();
    }
}

struct FolderChoice {
    std::string folder;
    bool userData = false;
};

std::mutex folderMutex;
std::optional<FolderChoice> folderChoice;

FolderChoice chooseProgramFolder() {
    std::string exe = executableFolder();
    if (!exe.empty() && ::access(exe.c_str(), W_OK) == 0 && !IsInstalledProgramFolder(exe)) {
        return {exe, false};
    }
    std::string data = UserDataFolder();
    std::error_code error;
    // Errors are ignored here; the folder is chosen even if it could not be made.
    fs::create_directories(data, error);
    return {data, true};
}

// A copy: a test may replace the choice while a job reads it.
FolderChoice programFolderChoice() {
    std::lock_guard lock(folderMutex);
    // The first caller decides, and the lock stops two threads from choosing at the same time.
    if (!folderChoice) {
        folderChoice = chooseProgramFolder();
    }
    return *folderChoice;
}

}  // namespace

bool IsInstalledProgramFolder(const std::string& folder) {
    std::error_code error;
    // For an executable in /usr/bin this tests /usr/share/applications/ followed by the app id and
    // ".desktop".
    return fs::exists(fs::path(folder).parent_path() / "share/applications" /
                          (std::string(QUILLET_APP_ID) + ".desktop"),
                      error);
}

std::string UserDataFolder() {
    return userDataFolderOf();
}

std::string ProgramFolder() {
    return programFolderChoice().folder;
}

bool ProgramFolderIsUserData() {
    return programFolderChoice().userData;
}

void SetProgramFolderForTesting(std::string folder, bool userData) {
    std::lock_guard lock(folderMutex);
    folderChoice = FolderChoice{std::move(folder), userData};
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

void CreateFolder(const std::string& path) {
    checkStop();
    std::error_code error;
    fs::create_directory(path, error);
}

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
    checkStop();
    // Truncation means a shorter payload leaves none of the old bytes behind.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file reads as empty bytes, the same as an empty file.
    if (!in) {
        return {};
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string FindFirstMatchingFile(const std::string& pattern) {
    fs::path full(pattern);
    // Only the name part may hold stars. The folder part is used as written, and a pattern with no
    // folder looks in the current directory.
    std::string namePattern = full.filename().string();
    std::error_code error;
    fs::directory_iterator it(full.parent_path().empty() ? fs::path(".") : full.parent_path(),
                              error);
    if (error) {
        return {};
    }
    // Listing order is the file system's; take names sorted so the choice is stable.
    std::vector<std::string> names;
    for (const auto& entry : it) {
        if (entry.is_regular_file(error)) {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        if (wildcardMatch(namePattern, name)) {
            // Returns the bare name, not the joined path.
            return name;
        }
    }
    return {};
}

std::string SafeFileName(std::string_view name) {
    std::string safe;
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        // Both kinds of slash become "_", so the result names a single entry in a folder.
        if (byte < 0x20 || byte == 0x7f || c == '/' || c == '\\') {
            safe += '_';
        } else {
            safe += c;
        }
    }
    if (safe.size() > 255) {
        size_t cut = 255;
        // Step back to the start of a UTF-8 character.
        while (cut > 0 && (static_cast<unsigned char>(safe[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        safe.resize(cut);
    }
    if (safe.empty() || safe == "." || safe == "..") {
        // The prefix stops a name from meaning the folder itself or its parent: "" gives "_" and
        // ".." gives "_..".
        safe = "_" + safe;
    }
    return safe;
}

std::string SafeExtension(std::string_view extension) {
    std::string safe;
    for (char c : extension) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            safe += c;
        } else {
            // Stops at the first other character, so "jpg%20x" gives "jpg".
            break;
        }
    }
    return safe;
}

std::string NumberedFileName(int number, std::string_view address) {
    // The extension is looked for in the path's last segment only: a dot in the host or in a
    // query ("?x=../../a") is no extension.
    std::string_view path = address.substr(0, address.find_first_of("?#"));
    const std::size_t slash = path.find_last_of("/\\");
    if (slash != std::string_view::npos) {
        path.remove_prefix(slash + 1);
    }
    // The last dot wins, so "a.tar.gz" gives "gz", and ".../img.png?x=../../a" gives "png".
    const std::size_t dot = path.rfind('.');
    const std::string extension =
        dot == std::string_view::npos ? std::string() : SafeExtension(path.substr(dot + 1));
    // An address may carry an extension of any length; the name still has to fit a file name.
    return SafeFileName(padZeros(std::to_string(number), 3) + "." + extension);
}

}  // namespace quillet
