#pragma once
// What a folder holds, for tests of handlers that write files beside the program.

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "ui/files.h"

namespace quillet::test {

// Every file under a folder, by path relative to it, with its contents.
using Files = std::map<std::string, Bytes>;

inline Files FilesUnder(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    Files files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file()) {
            files[fs::relative(it->path(), folder).string()] = ReadFileBytes(it->path().string());
        }
    }
    return files;
}

// The names in a folder (files and folders), sorted; empty when it does not exist.
inline std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace quillet::test
