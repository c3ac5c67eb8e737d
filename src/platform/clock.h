#pragma once
// The clock the run loop reads: local wall-clock time of day, and the
// offset-free count beside it. Injected so tests can cross midnight, a
// change of daylight saving, or set the clock back and forward at once.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>

namespace brevant::platform {

// 100-nanosecond units, as the step table stores times.
using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
constexpr Ticks kDay = std::chrono::hours(24);

struct ClockReading {
  Ticks timeOfDay;  // 0 <= timeOfDay < 24 h, local time
  // The same instant on a count that no change of the UTC offset moves
  // (the Unix epoch's), so a time since the start survives daylight saving.
  Ticks sinceEpoch{0};
  int second() const {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(timeOfDay).count() % 60);
  }
  // Hours, minutes and seconds; the fraction dropped.
  Ticks wholeSeconds() const { return std::chrono::floor<std::chrono::seconds>(timeOfDay); }
  Ticks wholeSecondsSinceEpoch() const { return std::chrono::floor<std::chrono::seconds>(sinceEpoch); }
};

// A request to stop that ends a sleep at once. Any thread may request; one
// thread sleeps.
class StopRequest {
 public:
  void request() {
    {
      std::lock_guard lock(mutex_);
      requested_.store(true, std::memory_order_relaxed);
      if (waker_) waker_();
    }
    wake_.notify_all();
  }
  // Only while nobody sleeps on it.
  void reset() {
    std::lock_guard lock(mutex_);
    requested_.store(false, std::memory_order_relaxed);
  }
  bool requested() const { return requested_.load(std::memory_order_relaxed); }

  // Sleeps until deadline or a request; true when requested.
  bool sleepUntil(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return wake_.wait_until(lock, deadline, [this] { return requested(); });
  }

  // For a sleep that waits on something other than the condition variable:
  // request() calls wake while it is set. False, and nothing set, when the
  // stop was already requested.
  bool setWaker(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    if (requested()) return false;
    waker_ = std::move(wake);
    return true;
  }
  void clearWaker() {
    std::lock_guard lock(mutex_);
    waker_ = nullptr;
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<bool> requested_{false};
  std::function<void()> waker_;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual ClockReading now() = 0;
  // Sleeps until the clock is expected to read a later second than it does
  // now, or until stop is requested; true when stopped. The wake may come
  // early or late (the clock was set): the caller reads now() and decides.
  virtual bool sleepUntilNextSecond(StopRequest& stop) = 0;
};

// The local time of day of the system clock. Its sleep ends at the wall
// clock's next second boundary, at once on a stop, and (on Linux) at once
// when the clock is set. One thread sleeps on it at a time.
std::unique_ptr<Clock> makeWallClock();

// The local time's parts of `t`, on any thread (localtime is not safe for
// that everywhere).
std::tm localParts(std::time_t t);

}  // namespace brevant::platform
