/*
 * Talks to the file system and the clock through direct POSIX calls. The append handle is a bare
 * descriptor that open sets, append writes to and the destructor closes.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "card/emulated_board_files.h"

namespace tamsel {

namespace {

// Linux names the time st_mtim, macOS st_mtimespec.
template <typename Stat>
auto modifiedNanos(const Stat& st, int) -> decltype(st.st_mtim, 0LL) {
  return st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
}
// fileStamp passes 0, an int, so the st_mtim overload wins wherever its decltype compiles;
// elsewhere it drops out and this one takes the 0 as a long.
template <typename Stat>
long long modifiedNanos(const Stat& st, long) {
  return st.st_mtimespec.tv_sec * 1000000000LL + st.st_mtimespec.tv_nsec;
}

}  // namespace

SignalSafeAppend::~SignalSafeAppend() {
  if (fd_ >= 0) ::close(fd_);
}

bool SignalSafeAppend::available() noexcept { return true; }

void SignalSafeAppend::open(const std::string& path) { fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC); }

bool SignalSafeAppend::append(const char* line, std::size_t size) const noexcept {
  // A partial write counts as failure and is not resumed.
  return ::write(fd_, line, size) == static_cast<ssize_t>(size);
}

unsigned long long SignalSafeAppend::wallMicros() noexcept {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<unsigned long long>(now.tv_sec) * 1000000ULL + static_cast<unsigned long long>(now.tv_nsec / 1000);
}

bool fileStamp(const std::string& path, long long& size, long long& modified) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  size = st.st_size;
  modified = modifiedNanos(st, 0);
  return true;
}

}  // namespace tamsel
