#include "inputs/log_writer.h"

#include <exception>

#include "platform/atomic_file.h"
#include "platform/kept_file.h"
#include "platform/path_separator.h"

namespace brevant {

std::mutex mutLogFile;

namespace {
// Under mutLogFile.
struct LastWrite {
  platform::KeptFile file;
  std::string text;  // what our last write left in `file`; empty if none
  // The last call's request and the path and text it gives, so that a poll
  // with the same one builds neither.
  bool known = false;
  std::string folder;
  std::int32_t address = 0;
  InputReading reading;
  std::filesystem::path path;
  std::string wanted;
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
  std::lock_guard lock(mutLogFile);
  LastWrite& last = lastWrite();
  try {
    if (!last.known || r != last.reading || address != last.address || folder != last.folder) {
      last.path = pathFromUtf8(logFilePath(folder, address));
      last.wanted = logFileText(r);
      last.folder = folder;
      last.address = address;
      last.reading = r;
      last.known = true;
    }
    // An unchanged text costs a look at the file and a new modification
    // time, not a new file and a rename: a reader finds the same nine lines
    // either way, and the time still moves on with every reading.
    if (last.wanted == last.text && last.file.touch(last.path)) return;
    last.text.clear();
    if (last.file.replace(last.path, last.wanted)) last.text = last.wanted;
  } catch (const std::exception&) {
    // Out of memory or a path the platform cannot represent: this write is
    // skipped like any other failure; a request half remembered is forgotten.
    last.known = false;
  }
}

}  // namespace brevant
