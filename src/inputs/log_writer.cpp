#include "inputs/log_writer.h"

#include <exception>
#include <optional>

#include "platform/atomic_file.h"

namespace brevant {

std::mutex mutLogFile;

namespace {
#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// What the file looked like right after our last write; under mutLogFile.
struct LastWrite {
  std::filesystem::path path;
  std::string text;
  std::optional<FileStamp> stamp;
};
LastWrite lastWrite;

// The file still holds `text` as we wrote it: same name, the same reading,
// and no one has replaced or touched it since (same file, size and times).
bool stillAsWritten(const std::filesystem::path& path, const std::string& text) {
  if (!lastWrite.stamp || lastWrite.text != text || lastWrite.path != path) return false;
  const auto now = fileStamp(path);
  return now && *now == *lastWrite.stamp;
}
}  // namespace

std::string logFileName(std::int32_t address) { return "CARD" + std::to_string(address) + "-INS.txt"; }

std::string logFilePath(const std::string& folder, std::int32_t address) {
  return folder + kSeparator + logFileName(address);
}

std::string logFileText(const InputReading& r) {
  std::string text;
  const auto line = [&text](std::int32_t v) { text += std::to_string(v) + "\r\n"; };
  for (std::size_t i = 0; i < tamsel::kInputBits.size(); ++i) line(inputOn(r.digs, i) ? 1 : 0);
  line(r.ctr1);
  line(r.ctr2);
  line(r.ana1);
  line(r.ana2);
  return text;
}

void logWriter(const std::string& folder, std::int32_t address, const InputReading& r) {
  // The system's calls would stop at a NUL and write the file named before it.
  if (folder.find('\0') != std::string::npos) return;
  try {
    const auto path = pathFromUtf8(logFilePath(folder, address));
    const std::string text = logFileText(r);
    std::lock_guard lock(mutLogFile);
    // An unchanged reading costs a look at the file and a new modification
    // time, not a new file and a rename: a reader finds the same nine lines
    // either way, and the time still moves on with every reading.
    if (stillAsWritten(path, text) && touchFile(path)) {
      lastWrite.stamp = fileStamp(path);
      return;
    }
    lastWrite.stamp.reset();
    if (!replaceFile(path, text, false)) return;
    lastWrite.path = path;
    lastWrite.text = text;
    lastWrite.stamp = fileStamp(path);
  } catch (const std::exception&) {
    // Out of memory or a path the platform cannot represent: this write is
    // skipped like any other failure.
  }
}

}  // namespace brevant
