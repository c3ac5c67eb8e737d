#pragma once
// Reading a whole file at once, with the ways it can fail told apart.

#include <cstddef>
#include <string>

namespace brevant {

enum class FileRead {
  Ok,
  Missing,    // no such file, or a folder
  CantOpen,   // there, but not to be opened (access denied, locked)
  ReadError,  // opened, but reading failed part way
  TooLarge,   // more than the limit
};

// Far above any sequence a person writes; keeps a wrong pick (a disk image,
// /dev/zero) from filling the memory.
constexpr std::size_t kSequenceFileLimit = std::size_t{128} << 20;

// Reads the file named by the UTF-8 path into bytes, in one go.
FileRead readWholeFile(const std::string& path, std::string& bytes,
                       std::size_t limit = kSequenceFileLimit);

}  // namespace brevant
