#pragma once
// Reading a whole file at once, with the ways it can fail told apart.

#include <cstddef>
#include <filesystem>
#include <string>

namespace brevant::platform {

enum class FileRead {
  Ok,
  Missing,    // no such file, or a folder
  CantOpen,   // there, but not to be opened (access denied, locked, not a plain file),
              // or a read that would wait (a proc file such as /proc/kmsg) or was interrupted
  ReadError,  // opened, but reading failed part way
  TooLarge,   // more than the limit
};

// A pipe (FIFO) waits for its writer. Reading it is right only where that
// wait is what the user asked for: a pipe named on a command line.
enum class Pipes { Refuse, ReadToEnd };

// Whether there is something at the path that is not a folder.
bool fileExists(const std::filesystem::path& file) noexcept;
// Why fileExists said no, in the system's words.
std::string whyMissing(const std::filesystem::path& file);

// Reads the regular file into bytes, in one go. Anything else (a device, a
// socket, a pipe unless allowed) is CantOpen and is never waited on; so is
// a regular file whose read would wait. An allowed pipe is waited on until
// its writer closes it; a signal that is handled ends that wait as
// CantOpen. More than `limit` bytes is TooLarge. On a failure, `why` (when
// given) says what a person is told: the system's words for the error,
// "not a regular file", "file too large (over 256 MiB)". Throws nothing.
FileRead readWholeFile(const std::filesystem::path& file, std::string& bytes, std::size_t limit,
                       Pipes pipes = Pipes::Refuse, std::string* why = nullptr) noexcept;

// The words for a limit that was passed, as readWholeFile gives them.
std::string tooLargeText(std::size_t limit);

}  // namespace brevant::platform
