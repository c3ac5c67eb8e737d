/*
 * Holds a device node by an flock on an open descriptor, which release drops by closing it.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "card/exclusive_node.h"

namespace tamsel {

std::optional<bool> ExclusiveNode::writeRaw(const void* data, std::size_t size) const noexcept {
  const int fd = writableFd();
  return fd >= 0 && ::write(fd, data, size) == static_cast<ssize_t>(size);
}

void ExclusiveNode::release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  writable_ = false;
}

bool ExclusiveNode::take(const std::string& path) {
  release();
  constexpr int kFlags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  bool writable = true;
  int fd = ::open(path.c_str(), O_RDWR | kFlags);
  if (fd < 0) {
    writable = false;
    // A node that refuses writing can still be locked, but writableFd then gives -1.
    fd = ::open(path.c_str(), O_RDONLY | kFlags);
  }
  if (fd < 0) return true;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    fd_ = fd;
    writable_ = writable;
    return true;
  }
  // Read before close, which may change errno; a lock failure of another kind does not count as
  // held.
  const bool held = errno == EWOULDBLOCK;
  ::close(fd);
  return !held;
}

}  // namespace tamsel
