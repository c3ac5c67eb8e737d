/*
 * Wraps the platform's mutex behind lock, try_lock and unlock: std::mutex on Windows, a pthread
 * mutex with priority inheritance elsewhere.
 */
#include "card/inheriting_mutex.h"

#include <system_error>

namespace tamsel {

#ifdef _WIN32

InheritingMutex::InheritingMutex() noexcept = default;
InheritingMutex::~InheritingMutex() = default;
void InheritingMutex::lock() { mutex_.lock(); }
bool InheritingMutex::try_lock() { return mutex_.try_lock(); }
void InheritingMutex::unlock() { mutex_.unlock(); }

#else

InheritingMutex::InheritingMutex() noexcept {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // The && stops at the first failure, so inherits_ is true only when the protocol was accepted
  // and the mutex made with it; otherwise the plain init below makes it.
  inherits_ = pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_INHERIT) == 0 &&
              pthread_mutex_init(&mutex_, &attr) == 0;
  pthread_mutexattr_destroy(&attr);
  // Without the protocol, still a working lock.
  if (!inherits_) pthread_mutex_init(&mutex_, nullptr);
}

InheritingMutex::~InheritingMutex() { pthread_mutex_destroy(&mutex_); }

void InheritingMutex::lock() {
  // Pthread calls return their error code and leave errno alone.
  if (const int e = pthread_mutex_lock(&mutex_); e != 0) throw std::system_error(e, std::generic_category());
}

bool InheritingMutex::try_lock() { return pthread_mutex_trylock(&mutex_) == 0; }

void InheritingMutex::unlock() { pthread_mutex_unlock(&mutex_); }

#endif

}  // namespace tamsel
