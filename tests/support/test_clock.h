#pragma once
// A clock for tests: virtual time that moves only when the test moves it or
// when the loop sleeps, which jumps to just after the next whole second at
// once. The virtual time is also the offset-free count of each reading. A whole day of ticks passes in milliseconds; a
// hook at each sleep can set the clock back or forward, overrun a tick, or stop the run.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/clock.h"

namespace testing_support {

using brevant::platform::Ticks;

// Virtual time since midnight of day 0.
constexpr Ticks at(int day, int h, int m, int s, int ms = 0) {
  return std::chrono::hours(24 * day + h) + std::chrono::minutes(m) + std::chrono::seconds(s) +
         std::chrono::milliseconds(ms);
}

class TestClock final : public brevant::platform::Clock {
 public:
  // True: the hook set the clock, and the sleep ends at once, as a wall
  // clock's sleep does when the clock is set.
  using Hook = std::function<bool(TestClock&, brevant::platform::StopRequest&)>;

  explicit TestClock(Ticks start) : time_(start) {}

  brevant::platform::ClockReading now() override {
    std::lock_guard lock(mutex_);
    const Ticks local = offsetChange_ && time_ >= offsetChange_->first ? time_ + offsetChange_->second : time_;
    Ticks t = local % brevant::platform::kDay;
    if (t < Ticks::zero()) t += brevant::platform::kDay;
    return {t, time_};
  }

  bool sleepUntilNextSecond(brevant::platform::StopRequest& stop) override {
    Hook hook;
    {
      std::lock_guard lock(mutex_);
      ++sleeps_;
      hook = hook_;
    }
    if (hook && hook(*this, stop)) return stop.requested();
    if (blocking_) return blockUntilStopped(stop);
    {
      std::lock_guard lock(mutex_);
      const Ticks next = std::chrono::floor<std::chrono::seconds>(time_) + std::chrono::seconds(1) + wakeLag_;
      if (stopAt_ && next >= *stopAt_) {
        stop.request();
      } else {
        time_ = next;
      }
    }
    return stop.requested();
  }

  // The test's controls; any thread.
  void set(Ticks t) {
    std::lock_guard lock(mutex_);
    time_ = t;
  }
  void advance(Ticks d) {
    std::lock_guard lock(mutex_);
    time_ += d;
  }
  Ticks elapsed() const {
    std::lock_guard lock(mutex_);
    return time_;
  }
  int sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }
  // A change of the UTC offset: from virtual time `when` on, the time of
  // day reads `by` later (an hour in spring, minus one in autumn), while
  // the offset-free count and elapsed() go on as before.
  void changeOffsetAt(Ticks when, Ticks by) {
    std::lock_guard lock(mutex_);
    offsetChange_ = std::make_pair(when, by);
  }
  // How far into the next second a sleep wakes.
  void setWakeLag(Ticks lag) {
    std::lock_guard lock(mutex_);
    wakeLag_ = lag;
  }
  // Runs in every sleep, on the sleeping thread, before time moves on.
  void onSleep(Hook hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
  }
  // The first sleep that would reach t or later requests the stop instead.
  void stopAt(Ticks t) {
    std::lock_guard lock(mutex_);
    stopAt_ = t;
  }

  // While on, a sleep waits for the stop (at most a guard time) and time
  // stands still.
  void blockSleeps(bool on = true) { blocking_ = on; }
  // The test thread waits until the loop is in such a sleep.
  bool waitUntilBlocked(std::chrono::seconds guard = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return blockedCv_.wait_for(lock, guard, [this] { return blocked_; });
  }
  // A blocking sleep ran into its guard time: the stop did not wake it.
  bool guardExpired() const {
    std::lock_guard lock(mutex_);
    return guardExpired_;
  }

 private:
  bool blockUntilStopped(brevant::platform::StopRequest& stop) {
    {
      std::lock_guard lock(mutex_);
      blocked_ = true;
    }
    blockedCv_.notify_all();
    const bool stopped = stop.sleepUntil(std::chrono::steady_clock::now() + std::chrono::seconds(10));
    std::lock_guard lock(mutex_);
    blocked_ = false;
    if (!stopped) guardExpired_ = true;
    return stopped;
  }

  mutable std::mutex mutex_;
  std::condition_variable blockedCv_;
  Ticks time_;
  Ticks wakeLag_ = std::chrono::milliseconds(1);
  int sleeps_ = 0;
  Hook hook_;
  std::optional<Ticks> stopAt_;
  std::optional<std::pair<Ticks, Ticks>> offsetChange_;
  std::atomic<bool> blocking_{false};
  bool blocked_ = false;
  bool guardExpired_ = false;
};

}  // namespace testing_support
