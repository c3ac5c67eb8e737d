#pragma once
// A mutex whose holder runs at the priority of its most urgent waiter
// (POSIX priority inheritance), for the card lock: a step's report on the
// real-time run thread must not wait while a blink handler of normal
// priority, holding the lock, is itself kept off the CPU by other work.
// Lockable like std::mutex, so std::lock_guard and std::unique_lock take it.
// A card that no real-time thread waits for (a simulation, all on one
// thread) asks for a plain lock, which costs less to take.

#include <memory>

namespace tamsel {

enum class Inheritance { Wanted, None };

class InheritingMutex {
 public:
  explicit InheritingMutex(Inheritance wanted = Inheritance::Wanted);
  ~InheritingMutex();
  InheritingMutex(const InheritingMutex&) = delete;
  InheritingMutex& operator=(const InheritingMutex&) = delete;

  void lock();
  bool try_lock();
  void unlock();

  // True where it was wanted and the platform granted it; a plain mutex
  // otherwise (Windows lends its own boost to holders of a waited-on lock).
  bool inheritsPriority() const { return inherits_; }

 private:
  // The platform's mutex: inheriting_mutex_posix.cpp, inheriting_mutex_windows.cpp.
  struct Native;
  std::unique_ptr<Native> native_;
  bool inherits_ = false;
};

}  // namespace tamsel
