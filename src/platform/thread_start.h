#pragma once
// Starting a thread, passed in so tests can make it fail as it fails at the
// user's thread limit: by throwing, as std::thread does.

#include <functional>
#include <thread>
#include <utility>

#include "platform/crash_guard.h"

namespace brevant::platform {

using ThreadStarter = std::function<std::thread(std::function<void()>)>;

// A std::thread with an alternate signal stack of its own, so that a stack
// overflow on it still ends with the crash guard's last act.
inline std::thread startThread(std::function<void()> fn) {
  return std::thread([fn = std::move(fn)] {
    guardThisThread();
    fn();
  });
}

}  // namespace brevant::platform
