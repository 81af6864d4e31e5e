#pragma once
// File operations of the handlers. Paths are UTF-8 texts joined with '/'.

#include <string>
#include <string_view>

#include "ui/ui.h"

namespace quillet {

// The folder of the executable when it is writable and not an installed program's, otherwise
// the per-user data folder.
// Writers and readers both use this, so they always agree.
std::string ProgramFolder();
// True when the folder holds an installed program: its install prefix has the program's desktop
// entry. Files never go into such a folder, even when it is writable (as it is for root).
bool IsInstalledProgramFolder(const std::string& folder);
// True when ProgramFolder is the per-user data folder (an installed program): nobody would look
// for saved files there, so the user is told where they went.
bool ProgramFolderIsUserData();
// Replaces the folder choice for the rest of the process (tests of the installed case, which a
// writable build tree cannot show).
void SetProgramFolderForTesting(std::string folder, bool userData);
// The per-user data folder: $XDG_DATA_HOME/quillet, else ~/.local/share/quillet.
std::string UserDataFolder();
// Joins a folder and a name with the path separator.
std::string JoinPath(std::string_view folder, std::string_view name);

// Creates one folder; an existing folder is kept unchanged.
void CreateFolder(const std::string& path);
// Creates or replaces the file with exactly these bytes. In a stopped job it throws
// StopRequested instead of writing.
void WriteFileBytes(const std::string& path, const Bytes& bytes);
// The whole file, empty when it cannot be read.
Bytes ReadFileBytes(const std::string& path);
// The name of the first file in the pattern's folder whose name matches the pattern's last
// component, in which '*' stands for any run of characters; empty when none does.
std::string FindFirstMatchingFile(const std::string& pattern);

// A folder or file name that came from the network, made safe to use: no separator, no NUL or
// control characters, not "." or "..", at most 255 bytes (cut on a character boundary).
std::string SafeFileName(std::string_view name);
// The leading letters and digits of an extension taken from an address ("jpg?x=1" gives "jpg").
std::string SafeExtension(std::string_view extension);
// The file a downloaded picture is saved as: its number filled to three digits, a dot and the
// extension of the address's last path segment, made safe.
std::string NumberedFileName(int number, std::string_view address);

}  // namespace quillet
