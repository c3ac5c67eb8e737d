#include "mqtt/change_bell.h"

namespace brevant::mqtt {

void ChangeBell::listen(bool dozing) {
  {
    std::lock_guard lock(mutex_);
    heard_ = rings_;
  }
  // Seen by a ring() that comes after the sender's look: the look takes
  // the store's lock after this, a change is made under it before ring().
  listening_.store(!dozing);
}

bool ChangeBell::wait(Clock::time_point until) {
  std::unique_lock lock(mutex_);
  const bool rung = woken_.wait_until(lock, until, [this] { return rings_ != heard_; });
  listening_.store(false, std::memory_order_relaxed);
  return rung;
}

bool ChangeBell::ring() {
  // A plain load while the sender is awake: nothing written to share.
  if (!listening_.load(std::memory_order_relaxed) || !listening_.exchange(false)) return false;
  ringAlways();
  return true;
}

void ChangeBell::ringAlways() {
  {
    std::lock_guard lock(mutex_);
    ++rings_;
  }
  woken_.notify_all();
}

}  // namespace brevant::mqtt
