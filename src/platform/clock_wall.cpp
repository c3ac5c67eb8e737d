#include <ctime>

#include "platform/clock.h"

#ifdef __linux__
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#endif

namespace brevant::platform {

std::tm localParts(std::time_t t) {
  std::tm parts{};
#ifdef _WIN32
  localtime_s(&parts, &t);
#else
  localtime_r(&t, &parts);
#endif
  return parts;
}

namespace {

using std::chrono::system_clock;

// An absolute deadline on the steady clock at the wall clock's next second:
// a clock set back during the sleep does not stretch it, one set forward
// is seen at the boundary the sleep was aimed at.
bool sleepToBoundaryBySteadyClock(StopRequest& stop) {
  // Wall first: the deadline then errs late by the gap between the reads,
  // never early into the same second.
  const auto wallNow = system_clock::now();
  const auto steadyNow = std::chrono::steady_clock::now();
  const auto boundary = std::chrono::floor<std::chrono::seconds>(wallNow) + std::chrono::seconds(1);
  return stop.sleepUntil(steadyNow + (boundary - wallNow));
}

#ifdef __linux__
// A wall-clock timer at each second boundary that the kernel also ends
// when the clock is set. It repeats, so a second's sleep is one blocking
// read, as cheap as a bare sleep; it is set again only after the clock was
// set or a stop moved it. A stop ends it by setting it to a time gone by.
class BoundaryTimer {
 public:
  BoundaryTimer() : timer_(::timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC)) {}
  ~BoundaryTimer() {
    if (timer_ >= 0) ::close(timer_);
  }
  BoundaryTimer(const BoundaryTimer&) = delete;
  BoundaryTimer& operator=(const BoundaryTimer&) = delete;

  bool sleep(StopRequest& stop) {
    if (!ticking_ && !start()) return sleepToBoundaryBySteadyClock(stop);
    const int fd = timer_;
    if (!stop.setWaker([fd] {
          itimerspec gone{};
          gone.it_value.tv_nsec = 1;
          ::timerfd_settime(fd, TFD_TIMER_ABSTIME, &gone, nullptr);
        }))
      return true;
    std::uint64_t expiries = 0;
    // Ends at the boundary, at the stop, or with ECANCELED when the clock is
    // set. A boundary passed while nobody read ends it at once: an early
    // wake, which the caller's reading of the clock sorts out.
    ssize_t got = 0;
    while ((got = ::read(timer_, &expiries, sizeof expiries)) < 0 && errno == EINTR) {
    }
    stop.clearWaker();
    if (got < 0 || stop.requested()) ticking_ = false;
    return stop.requested();
  }

 private:
  // From the next boundary on, every second. Setting the timer also clears
  // an expiry left by a late stop.
  bool start() {
    if (timer_ < 0) return false;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    itimerspec at{};
    at.it_value.tv_sec = now.tv_sec + 1;
    at.it_interval.tv_sec = 1;
    ticking_ = ::timerfd_settime(timer_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &at, nullptr) == 0;
    return ticking_;
  }

  int timer_;
  bool ticking_ = false;
};
#endif

class WallClock final : public Clock {
 public:
  ClockReading now() override {
    const auto t = system_clock::now();
    const auto whole = std::chrono::floor<std::chrono::seconds>(t);
    // The offset changes only between whole seconds, so a second's local
    // time is worked out once: a tick and the look that follows it read the
    // same second, and a cold localtime costs more than the rest of a tick.
    thread_local system_clock::time_point lastWhole = system_clock::time_point::min();
    thread_local Ticks lastTimeOfDay{};
    if (whole != lastWhole) {
      const std::tm parts = localParts(system_clock::to_time_t(whole));
      // A leap second reads as :59 twice rather than leaving the day.
      const int sec = parts.tm_sec > 59 ? 59 : parts.tm_sec;
      lastTimeOfDay =
          std::chrono::hours(parts.tm_hour) + std::chrono::minutes(parts.tm_min) + std::chrono::seconds(sec);
      lastWhole = whole;
    }
    return {lastTimeOfDay + std::chrono::duration_cast<Ticks>(t - whole),
            std::chrono::duration_cast<Ticks>(t.time_since_epoch())};
  }

  bool sleepUntilNextSecond(StopRequest& stop) override {
#ifdef __linux__
    return boundary_.sleep(stop);
#else
    return sleepToBoundaryBySteadyClock(stop);
#endif
  }

 private:
#ifdef __linux__
  BoundaryTimer boundary_;
#endif
};

}  // namespace

std::unique_ptr<Clock> makeWallClock() { return std::make_unique<WallClock>(); }

}  // namespace brevant::platform
