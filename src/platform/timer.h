#pragma once
// Interval timers whose expiries arrive on pool threads, never on the UI
// thread. Each expiry carries the generation of the arming that caused it:
// start() and stop() move the generation on, so a handler that compares it
// with generation() (under the lock that guards its timer) can tell an
// expiry of an earlier arming and ignore it.

#include <cstdint>
#include <functional>
#include <memory>

namespace brevant::platform {

using TimerHandler = std::function<void(std::uint64_t generation)>;

class Timer {
 public:
  virtual ~Timer() = default;
  // Milliseconds. Never starts a stopped timer; on a running repeating
  // timer the countdown starts again from now.
  virtual void setInterval(int ms) = 0;
  virtual int interval() const = 0;
  // (Re)starts the countdown with the current interval.
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual bool running() const = 0;
  virtual std::uint64_t generation() const = 0;
};

class TimerFactory {
 public:
  virtual ~TimerFactory() = default;
  // One-shot: stops itself after one expiry.
  virtual std::unique_ptr<Timer> makeOneShot(TimerHandler handler) = 0;
  // Repeating: re-arms itself at each expiry, without waiting for the
  // handler; handlers of one timer may overlap.
  virtual std::unique_ptr<Timer> makeRepeating(TimerHandler handler) = 0;
  // Stops every timer and waits for handlers under way; no handler starts
  // after it returns. Safe to call more than once.
  virtual void shutdown() = 0;
};

// steady_timer on an asio::thread_pool.
std::unique_ptr<TimerFactory> makeAsioTimerFactory(int threads = 4);

}  // namespace brevant::platform
