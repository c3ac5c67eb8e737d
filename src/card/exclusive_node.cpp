#include "card/exclusive_node.h"

#ifdef _WIN32
#include <windows.h>
#elif defined(__linux__)
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <utility>

namespace tamsel {

ExclusiveNode::~ExclusiveNode() { release(); }

ExclusiveNode::ExclusiveNode(ExclusiveNode&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), writable_(std::exchange(other.writable_, false)) {}

ExclusiveNode& ExclusiveNode::operator=(ExclusiveNode&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
    writable_ = std::exchange(other.writable_, false);
  }
  return *this;
}

void ExclusiveNode::release() {
#if defined(__linux__)
  if (fd_ >= 0) ::close(fd_);
#endif
  fd_ = -1;
  writable_ = false;
}

bool ExclusiveNode::take(const std::string& path) {
  release();
#ifdef _WIN32
  HANDLE probe = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                             nullptr);
  if (probe == INVALID_HANDLE_VALUE) return GetLastError() != ERROR_SHARING_VIOLATION;
  CloseHandle(probe);
  return true;
#elif defined(__linux__)
  constexpr int kFlags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  bool writable = true;
  int fd = ::open(path.c_str(), O_RDWR | kFlags);
  if (fd < 0) {
    writable = false;
    fd = ::open(path.c_str(), O_RDONLY | kFlags);
  }
  if (fd < 0) return true;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    fd_ = fd;
    writable_ = writable;
    return true;
  }
  const bool held = errno == EWOULDBLOCK;
  ::close(fd);
  return !held;
#else
  (void)path;
  return true;
#endif
}

}  // namespace tamsel
