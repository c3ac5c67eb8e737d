/*
 * Builds the native mutex on the heap according to the inheritance asked for, and the lock, try
 * and unlock calls work on it.
 */
#include <pthread.h>

#include <system_error>

#include "card/inheriting_mutex.h"

namespace tamsel {

struct InheritingMutex::Native {
  pthread_mutex_t mutex;
};

InheritingMutex::InheritingMutex(Inheritance wanted) {
  // native_ stays null, so lock and unlock do nothing and try_lock succeeds.
  if (wanted == Inheritance::Unshared) return;
  native_ = std::make_unique<Native>();
  if (wanted == Inheritance::None) {
    pthread_mutex_init(&native_->mutex, nullptr);
    return;
  }
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // True only if both calls succeed; when the first fails, the second never runs and mutex is
  // still uninitialised for the plain init below.
  inherits_ = pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_INHERIT) == 0 &&
              pthread_mutex_init(&native_->mutex, &attr) == 0;
  pthread_mutexattr_destroy(&attr);
  // Without the protocol, still a working lock.
  if (!inherits_) pthread_mutex_init(&native_->mutex, nullptr);
}

InheritingMutex::~InheritingMutex() {
  if (native_) pthread_mutex_destroy(&native_->mutex);
}

void InheritingMutex::lockNative() {
  if (const int e = pthread_mutex_lock(&native_->mutex); e != 0) throw std::system_error(e, std::generic_category());
}

// Any error, not just a busy mutex, reads as not taken.
bool InheritingMutex::tryLockNative() { return pthread_mutex_trylock(&native_->mutex) == 0; }

void InheritingMutex::unlockNative() { pthread_mutex_unlock(&native_->mutex); }

}  // namespace tamsel
