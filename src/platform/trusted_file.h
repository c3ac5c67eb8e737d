#pragma once
// Reading a file whose contents choose where the program writes: as root,
// that must be a file only root can have written.

#include <cstddef>
#include <filesystem>
#include <string>

#include "platform/file_bytes.h"

namespace brevant::platform {

// readWholeFile, except as root (POSIX): a file another user owns, or one
// group or others may write, or one reached through a link another user may
// have made, is CantOpen with `distrust` saying why; the file checked is the
// file read, through one descriptor.
FileRead readTrustedFile(const std::filesystem::path& file, std::string& bytes, std::size_t limit,
                         std::string& distrust);

// The longest path the system opens.
std::size_t longestPath();

// Where the user's files go until a folder is chosen: the home folder; the
// root of drive C: on Windows.
std::string defaultFolder();

}  // namespace brevant::platform
