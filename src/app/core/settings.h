#pragma once
// The settings file "lorimet.ini": the input poll interval and the folder
// of the input log file, read at start and written at closing.
//
//   line 1: the poll interval in ms, decimal (100 to 999999)
//   line 2: the log folder, unchanged (may be empty)
//
// Lines end with CR LF when written; CR, LF or CR LF when read, and lines
// after the second are ignored. UTF-8 without a byte-order mark when
// written; a byte-order mark (UTF-8, UTF-16, UTF-32) is honoured when read.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace brevant {

inline constexpr const char* kSettingsFileName = "lorimet.ini";
inline constexpr std::int32_t kDefaultInputPollTime = 1000;

// Settings{} is not the defaults (its folder is empty): use defaultSettings().
struct Settings {
  std::int32_t _InputPollTime = kDefaultInputPollTime;
  std::string _LogfilePath;
  friend bool operator==(const Settings&, const Settings&) = default;
};

// "C:\" on Windows; elsewhere, where that names nothing, the user's home.
std::string defaultLogfilePath();
Settings defaultSettings();

// A folder line that can name a folder: no control character (a NUL would
// cut the path short at the system's calls, a line break split the line)
// and no longer than the platform's longest path.
bool usableLogFolder(std::string_view folder);

// The file in `dir`; an empty `dir` means the working directory at the
// moment of the call. Both defaults when the file is missing, empty,
// unreadable, not a regular file, over 4 KiB, its line 1 is not a whole
// number from 100 to 999999, or its line 2 is not a usableLogFolder.
// Line 2 missing gives an empty folder. Never waits on the file.
//
// Root (on POSIX) takes, as ssh takes its configuration, only a file that
// root owns and that neither group nor others may write, reached through
// no link that another user may have made (see platform::resolveSafely):
// another gives both defaults, and `refused` (when given) a line saying
// why, for the caller to show. It is left alone otherwise.
Settings iniReader(const std::filesystem::path& dir = {}, std::string* refused = nullptr);

// Replaces the file as a whole (a temporary file beside it, flushed, then
// renamed over it): a crash or a full disk leaves the old file or the new
// one, never a damaged or empty one. Its permissions, and a link the user
// made to it, are kept. False, with nothing changed, when it could not be
// written, or when the folder is not a usableLogFolder; the caller ignores
// it.
bool iniWriter(const Settings& settings, const std::filesystem::path& dir = {});

}  // namespace brevant
