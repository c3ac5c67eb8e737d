/*
 * Reads the file without any check of owner or permissions, and never sets the distrust text.
 */
#include "platform/trusted_file.h"

namespace brevant::platform {

FileRead readTrustedFile(const std::filesystem::path& file, std::string& bytes, std::size_t limit, std::string&) {
  return readWholeFile(file, bytes, limit);
}

std::size_t longestPath() { return 32767; }

std::string defaultFolder() { return "C:\\"; }

}  // namespace brevant::platform
