#pragma once
// A millisecond's sleep that a signal or crash handler may take: no lock,
// no allocation, only what the system lists as safe there.

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

namespace brevant::platform {

inline void sleepOneMillisecond() noexcept {
#ifdef _WIN32
  Sleep(1);
#else
  const timespec ms{0, 1000000};
  nanosleep(&ms, nullptr);
#endif
}

}  // namespace brevant::platform
