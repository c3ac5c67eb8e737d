#pragma once
// Interval timers whose expiries arrive on pool threads, never on the UI
// thread. Each expiry carries the generation of the arming that caused it:
// start() and stop() move the generation on, so a handler that compares it
// with generation() (under the lock that guards its timer) can tell an
// expiry of an earlier arming and ignore it. An expiry itself leaves the
// generation as it is.
//
// Destroying a timer stops it and waits for a handler of it under way
// (unless destroyed from inside that handler); no handler of it starts
// afterwards. The factory must outlive its timers.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace brevant::platform {

using TimerHandler = std::function<void(std::uint64_t generation)>;
using TimerClock = std::chrono::steady_clock;

class Timer {
 public:
  virtual ~Timer() = default;
  // Milliseconds (below 0 counts as 0; a repeating timer waits at least
  // 1). Never starts a stopped timer; on a running repeating timer the
  // countdown starts again from now, keeping the generation. A running
  // one-shot keeps its countdown; the interval applies from the next start.
  virtual void setInterval(int ms) = 0;
  virtual int interval() const = 0;
  // (Re)starts the countdown with the current interval. After the
  // factory's shutdown() the timer stays stopped.
  virtual void start() = 0;
  // As start(), but the countdown runs from `from` (usually the deadline
  // of the phase before), so a chain of phases does not gather the delay
  // of each wake-up. A deadline that has already passed restarts the
  // chain from now rather than firing at once.
  virtual void startFrom(TimerClock::time_point from) = 0;
  // Where the last start put the end of the countdown; the clock's epoch
  // before the first start.
  virtual TimerClock::time_point deadline() const = 0;
  // No handler starts after stop() returns; one already under way may
  // still be running.
  virtual void stop() = 0;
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
  // The same, for a timer that ticks all the time: its expiries come on a
  // thread of its own, which waits for the deadline itself, so no pool
  // thread is woken to take over the wait. Where no thread is to be had,
  // an ordinary repeating timer.
  virtual std::unique_ptr<Timer> makeRepeatingOnOwnThread(TimerHandler handler) {
    return makeRepeating(std::move(handler));
  }
  // Stops every timer and waits for handlers under way; no handler starts
  // after it returns. Safe to call more than once. Call it from outside the
  // handlers, and not while a handler waits for the calling thread (a
  // detached UiCall first, on the UI thread).
  virtual void shutdown() = 0;
};

// steady_timer on an io_context run by a few threads of ours; a timer made
// by makeRepeatingOnOwnThread waits on a thread of its own instead.
std::unique_ptr<TimerFactory> makeAsioTimerFactory(int threads = 4);

}  // namespace brevant::platform
