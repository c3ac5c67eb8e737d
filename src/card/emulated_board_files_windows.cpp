/*
 * Offers no signal-time append here, so open leaves fd_ at -1 and append reports failure, while
 * fileStamp works through stat.
 */
#include <sys/stat.h>

#include "card/emulated_board_files.h"

namespace tamsel {

SignalSafeAppend::~SignalSafeAppend() = default;

bool SignalSafeAppend::available() noexcept { return false; }

void SignalSafeAppend::open(const std::string&) {}

bool SignalSafeAppend::append(const char*, std::size_t) const noexcept { return false; }

unsigned long long SignalSafeAppend::wallMicros() noexcept { return 0; }

bool fileStamp(const std::string& path, long long& size, long long& modified) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  size = st.st_size;
  // Whole seconds only: 5 becomes 5000000000, and two changes within one second look alike.
  modified = static_cast<long long>(st.st_mtime) * 1000000000LL;
  return true;
}

}  // namespace tamsel
