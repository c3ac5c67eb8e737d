#pragma once
// Replacing a small file as a whole, for files that others read while we
// rewrite them (the input log file) or that must survive a crash in the
// middle of a write (the settings file).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace brevant {

// Writes `bytes` to a temporary file beside `target` and renames it over
// `target`, so a reader opens either the old file or the new one, never a
// part of one. With `durable` the data reaches the disk before the rename,
// so a crash cannot leave an empty file behind either.
//
// The file keeps its permissions (and, where the process may set it, its
// owner). A symbolic link on the way, in the folders or at the end, is
// followed only when it is safe (owned by our user, or in a folder no other
// user can write): each is checked and read through one descriptor, and the
// write happens in the final folder held open (see resolveSafely), so names
// swapped meanwhile cannot turn it onto another file. Where `target` is such
// a link, the file it points to is replaced, in that file's own folder; any
// other link is refused.
// The temporaries are named after the target and our process, so those
// that a killed process left behind are removed at the first write.
//
// False, with `target` unchanged and no temporary file left, when anything
// fails: the folder is missing or not writable, `target` exists but may not
// be written or is not a regular file (a folder, a device), is an unsafe
// link, its name holds a NUL, or the platform refuses the rename because a
// reader holds `target` open.
bool replaceFile(const std::filesystem::path& target, std::string_view bytes, bool durable);

#ifndef _WIN32
namespace platform {
struct SafePath;
}
// replaceFile on a path already walked by resolveSafely, in the folder `at`
// holds, so a caller that keeps that folder knows where the file is.
bool replaceResolved(const platform::SafePath& at, std::string_view bytes, bool durable);
#endif

// Enough of a file's identity to tell that no one has replaced, written or
// touched it: which file it is, its size and its change times.
struct FileStamp {
  unsigned long long device = 0, inode = 0, size = 0;
  long long modifiedNs = 0, changedNs = 0;
  bool operator==(const FileStamp&) const = default;
};
// The stamp of the file `path` names (safe links followed, as replaceFile
// follows them); nullopt when there is none.
std::optional<FileStamp> fileStamp(const std::filesystem::path& path);
#ifndef _WIN32
// The stamp of what a stat of the file gave.
FileStamp stampOf(const struct ::stat& st);
#endif

// Moves the modification time of the file `path` names (safe links
// followed) on to now, leaving its bytes alone; false when it could not.
bool touchFile(const std::filesystem::path& path);

// Our strings are UTF-8; the platform's paths may not be.
std::filesystem::path pathFromUtf8(const std::string& utf8);

}  // namespace brevant
