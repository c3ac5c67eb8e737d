#pragma once
// File names as the system hands them over, and the user's home folder.

#include <filesystem>
#include <string>

namespace brevant::platform {

// A file name in the system's narrow encoding, as a command line gives it;
// an empty path, which names no file, when the system cannot convert it.
std::filesystem::path pathFromNative(const char* name) noexcept;

// The user's home folder: $HOME, else the password database's, else "/".
// Empty on Windows, where the program has no use for one.
std::string homeFolder();

}  // namespace brevant::platform
