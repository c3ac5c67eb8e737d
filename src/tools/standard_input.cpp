/*
 * Collects standard input chunk by chunk until it ends, fails or exceeds the limit.
 */
#include "tools/standard_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/file_bytes.h"

namespace brevant::tools {

bool readStandardInput(std::string& bytes, std::size_t limit, std::string& why) {
  platform::readStandardInputAsBytes();  // CR LF stays as the file has it
  char chunk[1 << 16];
  bytes.clear();
  for (;;) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, stdin);
    bytes.append(chunk, got);
    // Tested after appending, so exactly `limit` bytes pass and the overshoot is at most one
    // chunk.
    if (bytes.size() > limit) {
      why = platform::tooLargeText(limit);
      bytes.clear();
      return false;
    }
    // A short read means end or error; ferror() tells which.
    if (got < sizeof chunk) break;
  }
  if (std::ferror(stdin)) {
    why = std::strerror(errno);
    bytes.clear();
    return false;
  }
  return true;
}

}  // namespace brevant::tools
