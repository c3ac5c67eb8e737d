#include "platform/instance_lock.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#endif

#include <string>
#include <utility>

namespace brevant::platform {

CardLock::CardLock(CardLock&& other) noexcept { *this = std::move(other); }

CardLock& CardLock::operator=(CardLock&& other) noexcept {
  if (this != &other) {
    release();
#ifdef _WIN32
    handle_ = std::exchange(other.handle_, nullptr);
#else
    fd_ = std::exchange(other.fd_, -1);
#endif
  }
  return *this;
}

CardLock::~CardLock() { release(); }

#ifdef _WIN32

InstanceLock CardLock::acquire(int address) {
  release();
  const std::string name = "brevant.exe.card" + std::to_string(address);
  HANDLE h = CreateMutexA(nullptr, FALSE, name.c_str());
  if (h == nullptr) return InstanceLock::Unavailable;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(h);  // only its holder keeps the name alive
    return InstanceLock::AlreadyRunning;
  }
  handle_ = h;
  return InstanceLock::Acquired;
}

void CardLock::release() noexcept {
  if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
}

InstanceLock acquireInstanceLock() {
  // The handle stays open until the process ends.
  HANDLE h = CreateMutexA(nullptr, FALSE, "brevant.exe");
  if (h == nullptr) return InstanceLock::Unavailable;
  return GetLastError() == ERROR_ALREADY_EXISTS ? InstanceLock::AlreadyRunning : InstanceLock::Acquired;
}

std::string cardLockFile(int) { return {}; }

#else

namespace {

// $XDG_RUNTIME_DIR, else a folder of our own in the temporary directory;
// empty when that folder exists but is not ours alone, since whoever made
// it could then hold or remove our lock.
std::string lockDirectory() {
  if (const char* d = std::getenv("XDG_RUNTIME_DIR"); d != nullptr && *d != '\0') return d;
  const char* tmp = std::getenv("TMPDIR");
  std::string dir =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/brevant-" + std::to_string(::getuid());
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
    return {};
  }
  return dir;
}

int openLockFile(const std::string& path) {
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// A copy holds the guard only for the few calls below; one that cannot
// get it within a second is looking at a copy stopped in the middle.
bool takeGuard(int fd) {
  for (int i = 0; i < 200; ++i) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    ::usleep(5000);
  }
  errno = EWOULDBLOCK;
  return false;
}

}  // namespace

// Every copy, refused or not, holds a shared lock on the marker until it
// ends, as every copy holds a handle to a named mutex: a copy is the first
// only when no other copy holds the marker at all. The guard makes "test,
// then share" one step for all copies.
InstanceLock acquireInstanceLock() {
  const std::string dir = lockDirectory();
  if (dir.empty()) return InstanceLock::Unavailable;
  const int guard = openLockFile(dir + "/brevant.exe.guard");
  const int marker = openLockFile(dir + "/brevant.exe.lock");
  InstanceLock result = InstanceLock::Unavailable;
  if (guard >= 0 && marker >= 0) {
    if (takeGuard(guard)) {
      if (::flock(marker, LOCK_EX | LOCK_NB) == 0) {
        result = ::flock(marker, LOCK_SH) == 0 ? InstanceLock::Acquired : InstanceLock::Unavailable;
      } else if (errno == EWOULDBLOCK) {
        result = InstanceLock::AlreadyRunning;
        ::flock(marker, LOCK_SH | LOCK_NB);
      }
    } else if (errno == EWOULDBLOCK) {
      result = InstanceLock::AlreadyRunning;
    }
  }
  if (guard >= 0) ::close(guard);
  // The marker's descriptor stays open until the process ends; the kernel
  // drops its lock with it, even after a kill.
  if (marker >= 0 && result == InstanceLock::Unavailable) ::close(marker);
  return result;
}

// Unlike the instance marker, a refused copy keeps nothing: the board is
// free again the moment its driver ends.
std::string cardLockFile(int address) {
  const std::string dir = lockDirectory();
  return dir.empty() ? std::string() : dir + "/brevant.exe.card" + std::to_string(address) + ".lock";
}

InstanceLock CardLock::acquire(int address) {
  release();
  const std::string path = cardLockFile(address);
  if (path.empty()) return InstanceLock::Unavailable;
  const int fd = openLockFile(path);
  if (fd < 0) return InstanceLock::Unavailable;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return held ? InstanceLock::AlreadyRunning : InstanceLock::Unavailable;
  }
  fd_ = fd;
  return InstanceLock::Acquired;
}

void CardLock::release() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

#endif

}  // namespace brevant::platform
