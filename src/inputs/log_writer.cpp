#include "inputs/log_writer.h"

#include <exception>

#include "platform/atomic_file.h"
#include "platform/kept_file.h"
#include "platform/path_separator.h"

namespace brevant {

std::mutex mutLogFile;

namespace {
// The file of our last write, and its text; under mutLogFile.
struct LastWrite {
  platform::KeptFile file;
  std::string text;
};
LastWrite& lastWrite() {
  static LastWrite* const last = new LastWrite;  // lives past exit, for a late tick
  return *last;
}
}  // namespace

std::string logFileName(std::int32_t address) { return "CARD" + std::to_string(address) + "-INS.txt"; }

std::string logFilePath(const std::string& folder, std::int32_t address) {
  return folder + platform::kPathSeparator + logFileName(address);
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
    LastWrite& last = lastWrite();
    if (text == last.text && last.file.touch(path)) return;
    last.text.clear();
    if (last.file.replace(path, text)) last.text = text;
  } catch (const std::exception&) {
    // Out of memory or a path the platform cannot represent: this write is
    // skipped like any other failure.
  }
}

}  // namespace brevant
