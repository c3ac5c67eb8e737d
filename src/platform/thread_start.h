#pragma once
// Starting a thread, passed in so tests can make it fail as it fails at the
// user's thread limit: by throwing, as std::thread does.

#include <functional>
#include <thread>
#include <utility>

namespace brevant::platform {

using ThreadStarter = std::function<std::thread(std::function<void()>)>;

// A plain std::thread.
inline std::thread startThread(std::function<void()> fn) { return std::thread(std::move(fn)); }

}  // namespace brevant::platform
