#include <mutex>

#include "card/inheriting_mutex.h"

namespace tamsel {

struct InheritingMutex::Native {
  std::mutex mutex;
};

InheritingMutex::InheritingMutex(Inheritance) : native_(std::make_unique<Native>()) {}
InheritingMutex::~InheritingMutex() = default;
void InheritingMutex::lock() { native_->mutex.lock(); }
bool InheritingMutex::try_lock() { return native_->mutex.try_lock(); }
void InheritingMutex::unlock() { native_->mutex.unlock(); }

}  // namespace tamsel
