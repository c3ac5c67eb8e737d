#pragma once
// The clock the run loop reads: local wall-clock time of day. Injected so
// tests can cross midnight or set the clock back and forward at once.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace brevant::platform {

// 100-nanosecond units, as the step table stores times.
using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
constexpr Ticks kDay = std::chrono::hours(24);

struct ClockReading {
  Ticks timeOfDay;  // 0 <= timeOfDay < 24 h, local time
  int second() const {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(timeOfDay).count() % 60);
  }
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual ClockReading now() = 0;
  // Sleeps until the reading is expected to move to the next whole second,
  // or until woken; returns early when interrupted. A wall clock may wake
  // late or early; the caller reads now() again and decides.
  virtual void sleepUntilNextSecond(const ClockReading& from, const std::function<bool()>& stop) = 0;
};

std::unique_ptr<Clock> makeWallClock();

}  // namespace brevant::platform
