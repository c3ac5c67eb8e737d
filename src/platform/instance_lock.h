#pragma once
// One running copy per user session, released by the operating system when
// the process ends, however it ends.

#include <string>

namespace brevant::platform {

enum class InstanceLock {
  Acquired,        // we are the only copy
  AlreadyRunning,  // another copy holds it
  Unavailable,     // no lock could be made; go on without the guard
};

// Windows: the named mutex "brevant.exe". Elsewhere: flock on
// "brevant.exe.lock" in the user's runtime directory ($XDG_RUNTIME_DIR, or
// a per-user folder in the temporary directory). Held until the process
// ends, by refused copies too: like a named mutex, it marks a running copy
// while any copy exists.
InstanceLock acquireInstanceLock();

// Where the card lock of `address` lives (Linux and the like), so that a
// listing can tell which process holds it; empty on Windows, or when no
// lock can be made.
std::string cardLockFile(int address);

// A board is driven by one program at a time, even when copies that drive
// different boards run side by side.
class CardLock {
 public:
  CardLock() = default;
  ~CardLock();
  CardLock(CardLock&& other) noexcept;
  CardLock& operator=(CardLock&& other) noexcept;
  CardLock(const CardLock&) = delete;
  CardLock& operator=(const CardLock&) = delete;

  // Windows: the named mutex "brevant.exe.cardN". Elsewhere: flock on
  // "brevant.exe.cardN.lock" beside the instance lock. AlreadyRunning while
  // another copy holds that card; held until release() or the process ends.
  InstanceLock acquire(int address);
  void release() noexcept;

 private:
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

}  // namespace brevant::platform
