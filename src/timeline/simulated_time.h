#pragma once
// One virtual timeline for a clock and timers that the program cannot tell
// from the real ones. Nothing fires by itself: the clock's sleep runs every
// expiry due before the next second, in time order, on the sleeping thread,
// and then moves the time on. So a day plays in no time and the order of
// every tick and expiry is the same on every run.
//
// One thread at a time: the timeline, its clock and its timers take no
// lock, so each thread that uses them takes over from the last through a
// thread's start or join, a future or a posted call. A program's run does:
// the run loop's thread makes every expiry and every step, the closer
// follows the run's end. That is what lets a busy day play in a second.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/clock.h"
#include "platform/timer.h"
#include "timeline/local_day.h"

namespace brevant::timeline {

using platform::Ticks;

class SimulatedTime {
 public:
  // `start`: virtual time since midnight of the first day. The clock reads
  // the local time of `day` (which must outlive this object), or without
  // one a day that never changes its offset.
  explicit SimulatedTime(Ticks start, const LocalDay* day = nullptr) : now_(start), day_(day) {}
  SimulatedTime(const SimulatedTime&) = delete;
  SimulatedTime& operator=(const SimulatedTime&) = delete;

  Ticks now() const { return now_; }
  // The first sleep that would reach `end` runs the expiries before it,
  // stops there and requests the stop: the simulation's last moment.
  void endAt(Ticks end);
  bool ended() const;
  const LocalDay* day() const { return day_; }

  // The clock reads this time of day; the timers count on this timeline.
  // Both must go before this object.
  std::unique_ptr<platform::Clock> makeClock();
  std::unique_ptr<platform::TimerFactory> makeTimers();

  // Every expiry due before `until` (ties in the order they were armed),
  // each handler run at its own time on the calling thread; then the time
  // is `until`.
  void runUntil(Ticks until);

  // Why a sleep ends: the end of the simulation requests the stop.
  bool sleepUntilNextSecond(platform::StopRequest& stop);

  struct TimerState;  // one timer's countdown, shared with its queue entry

 private:
  friend class SimulatedTimer;
  friend class SimulatedTimerFactory;

  struct Expiry {
    Ticks due;
    std::uint64_t order;  // arming order: ties go first come, first served
    TimerState* timer;    // kept by timers_ for as long as this object lives
  };
  // Each timer has one entry at most, moved when it is armed again, so the
  // queue never outgrows the timers.
  void schedule(TimerState& timer, Ticks due);
  void unqueue(TimerState& timer);
  Expiry popEarliest();
  void dropTaken();

  Ticks now_;
  const LocalDay* const day_;
  std::optional<Ticks> end_;
  bool ended_ = false;
  bool shutDown_ = false;
  std::uint64_t order_ = 0;
  // Sorted by due, then order, from head_ on: the earliest is taken by
  // moving head_, and a new arming (most often the latest) goes in from
  // the back.
  std::vector<Expiry> queue_;
  std::size_t head_ = 0;
  // Every timer's state, also after the timer has gone: an entry in the
  // queue or a handler under way may still point to it.
  std::vector<std::shared_ptr<TimerState>> timers_;
};

}  // namespace brevant::timeline
