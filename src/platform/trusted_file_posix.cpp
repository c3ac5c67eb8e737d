/*
 * Reads a file for a caller that may be root. With an effective user id of 0 the path is first
 * resolved to an open entry, whose owner and mode are checked before that same entry is read; any
 * other user goes straight to the plain read.
 */
#include "platform/trusted_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "platform/paths.h"
#include "platform/safe_path.h"

namespace brevant::platform {

namespace {

FileRead readAsRoot(const std::filesystem::path& file, std::string& bytes, std::size_t limit, std::string& distrust) {
  const SafePath at = resolveSafely(file.native());
  if (at.outcome == Resolution::Unsafe) {
    distrust = "reached through a link that another user may have made";
    return FileRead::CantOpen;
  }
  // Neither this result nor a failure of the final read sets the distrust text; only the three
  // refusals do.
  if (at.outcome != Resolution::Resolved || !at.entryStat) return FileRead::Missing;
  const struct stat& st = *at.entryStat;
  if (S_ISREG(st.st_mode) && st.st_uid != 0) {
    distrust = "not owned by root";
    return FileRead::CantOpen;
  }
  // Mode 0664 is refused for its group write bit, while 0644 passes.
  if (S_ISREG(st.st_mode) && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    distrust = "writable by group or others";
    return FileRead::CantOpen;
  }
  // The file just checked, opened anew for reading (what is not a regular
  // file is refused there, unopened).
  return readWholeFile("/proc/self/fd/" + std::to_string(at.entry.get()), bytes, limit);
}

}  // namespace

FileRead readTrustedFile(const std::filesystem::path& file, std::string& bytes, std::size_t limit,
                         std::string& distrust) {
  if (::geteuid() == 0) return readAsRoot(file, bytes, limit, distrust);
  return readWholeFile(file, bytes, limit);
}

std::size_t longestPath() {
#ifdef PATH_MAX
  return PATH_MAX;
#else
  return 4096;
#endif
}

std::string defaultFolder() { return homeFolder(); }

}  // namespace brevant::platform
