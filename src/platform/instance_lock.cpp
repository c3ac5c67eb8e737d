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
#include <string>
#endif

namespace brevant::platform {

#ifdef _WIN32

InstanceLock acquireInstanceLock() {
  // The handle stays open until the process ends.
  HANDLE h = CreateMutexA(nullptr, FALSE, "brevant.exe");
  if (h == nullptr) return InstanceLock::Unavailable;
  return GetLastError() == ERROR_ALREADY_EXISTS ? InstanceLock::AlreadyRunning
                                                : InstanceLock::Acquired;
}

#else

namespace {
std::string lockDirectory() {
  if (const char* d = std::getenv("XDG_RUNTIME_DIR"); d != nullptr && *d != '\0') return d;
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/brevant-" +
                    std::to_string(::getuid());
  ::mkdir(dir.c_str(), 0700);
  return dir;
}
}  // namespace

InstanceLock acquireInstanceLock() {
  const std::string path = lockDirectory() + "/brevant.exe.lock";
  // The descriptor stays open until the process ends; the kernel drops the
  // lock with it, even after a kill.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return InstanceLock::Unavailable;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return InstanceLock::Acquired;
  const bool held = errno == EWOULDBLOCK;
  ::close(fd);
  return held ? InstanceLock::AlreadyRunning : InstanceLock::Unavailable;
}

#endif

}  // namespace brevant::platform
