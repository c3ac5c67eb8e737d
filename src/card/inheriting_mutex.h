#pragma once
// A mutex whose holder runs at the priority of its most urgent waiter
// (POSIX priority inheritance), for the card lock: a step's report on the
// real-time run thread must not wait while a blink handler of normal
// priority, holding the lock, is itself kept off the CPU by other work.
// Lockable like std::mutex, so std::lock_guard and std::unique_lock take it.
// A card that no real-time thread waits for asks for a plain lock, which
// costs less to take; one whose threads only take turns (a simulation,
// all on one thread at a time) for none at all.

#include <memory>

namespace tamsel {

// Unshared: never wanted by two threads at once, each taking over from
// the last through a thread's start or join or a posted call.
enum class Inheritance { Wanted, None, Unshared };

class InheritingMutex {
 public:
  explicit InheritingMutex(Inheritance wanted = Inheritance::Wanted);
  ~InheritingMutex();
  InheritingMutex(const InheritingMutex&) = delete;
  InheritingMutex& operator=(const InheritingMutex&) = delete;

  void lock() {
    if (native_) lockNative();
  }
  bool try_lock() { return !native_ || tryLockNative(); }
  void unlock() {
    if (native_) unlockNative();
  }

  // True where it was wanted and the platform granted it; a plain mutex
  // otherwise (Windows lends its own boost to holders of a waited-on lock).
  bool inheritsPriority() const { return inherits_; }

 private:
  // The platform's mutex: inheriting_mutex_posix.cpp, inheriting_mutex_windows.cpp.
  // None when Unshared.
  struct Native;
  void lockNative();
  bool tryLockNative();
  void unlockNative();
  std::unique_ptr<Native> native_;
  bool inherits_ = false;
};

}  // namespace tamsel
