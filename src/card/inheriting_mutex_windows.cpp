/*
 * Backs the lock with a heap-held std::mutex.
 */
#include <mutex>

#include "card/inheriting_mutex.h"

namespace tamsel {

struct InheritingMutex::Native {
  std::mutex mutex;
};

InheritingMutex::InheritingMutex(Inheritance wanted) {
  // Wanted and None get the same mutex, and inherits_ stays false for both; Unshared leaves
  // native_ null.
  if (wanted != Inheritance::Unshared) native_ = std::make_unique<Native>();
}
InheritingMutex::~InheritingMutex() = default;
void InheritingMutex::lockNative() { native_->mutex.lock(); }
bool InheritingMutex::tryLockNative() { return native_->mutex.try_lock(); }
void InheritingMutex::unlockNative() { native_->mutex.unlock(); }

}  // namespace tamsel
