#include "timeline/simulated_time.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace brevant::timeline {

struct SimulatedTime::TimerState {
  platform::TimerHandler handler;
  bool repeating = false;
  bool alive = true;
  bool running = false;
  bool queued = false;  // has its entry in the queue, maybe one that no longer counts
  int interval = 0;
  std::uint64_t generation = 0;  // what the handler is told, as the contract has it
  Ticks deadline{0};             // where the last start put the end of the countdown
};

namespace {

Ticks millis(int ms) { return std::chrono::milliseconds(std::max(ms, 0)); }

}  // namespace

class SimulatedTimer final : public platform::Timer {
 public:
  SimulatedTimer(SimulatedTime& time, std::shared_ptr<SimulatedTime::TimerState> s) : time_(time), s_(std::move(s)) {}
  ~SimulatedTimer() override {
    s_->alive = false;
    s_->running = false;
  }

  void setInterval(int ms) override {
    s_->interval = ms;
    if (s_->running && s_->repeating) time_.schedule(*s_, time_.now() + period());
  }
  int interval() const override { return s_->interval; }
  void start() override { arm(time_.now() + period()); }
  void startFrom(platform::TimerClock::time_point from) override {
    // Virtual time stands in for the steady clock's count.
    const Ticks due = std::chrono::duration_cast<Ticks>(from.time_since_epoch()) + period();
    const Ticks now = time_.now();
    arm(due < now ? now + period() : due);  // long past: afresh from now
  }
  platform::TimerClock::time_point deadline() const override {
    return platform::TimerClock::time_point(std::chrono::duration_cast<platform::TimerClock::duration>(s_->deadline));
  }
  void stop() override {
    ++s_->generation;
    s_->running = false;  // its entry, if any, no longer counts
  }
  std::uint64_t generation() const override { return s_->generation; }

 private:
  // A new countdown to `due`, unless shut down.
  void arm(Ticks due) {
    ++s_->generation;
    if (time_.shutDown_) {
      s_->running = false;
      return;
    }
    s_->running = true;
    time_.schedule(*s_, due);
  }

  // A repeating timer never expires twice at one instant.
  Ticks period() const {
    const int ms = s_->interval;
    return s_->repeating ? std::max(millis(ms), Ticks(std::chrono::milliseconds(1))) : millis(ms);
  }

  SimulatedTime& time_;
  std::shared_ptr<SimulatedTime::TimerState> s_;
};

class SimulatedTimerFactory final : public platform::TimerFactory {
 public:
  explicit SimulatedTimerFactory(SimulatedTime& time) : time_(time) {}

  std::unique_ptr<platform::Timer> makeOneShot(platform::TimerHandler h) override { return make(std::move(h), false); }
  std::unique_ptr<platform::Timer> makeRepeating(platform::TimerHandler h) override { return make(std::move(h), true); }
  void shutdown() override {
    time_.shutDown_ = true;
    for (const auto& s : time_.timers_) {
      if (s->running) ++s->generation;
      s->running = false;
    }
  }

 private:
  std::unique_ptr<platform::Timer> make(platform::TimerHandler h, bool repeating) {
    auto s = std::make_shared<SimulatedTime::TimerState>();
    s->handler = std::move(h);
    s->repeating = repeating;
    time_.timers_.push_back(s);
    return std::make_unique<SimulatedTimer>(time_, std::move(s));
  }

  SimulatedTime& time_;
};

class SimulatedClock final : public platform::Clock {
 public:
  explicit SimulatedClock(SimulatedTime& time) : time_(time) {}
  platform::ClockReading now() override {
    // The virtual time counts on from the first midnight, with no change of
    // the UTC offset: it serves as the count since the epoch too. The time
    // of day follows the local clock of the date.
    const Ticks virtualNow = time_.now();
    if (!time_.day()) return {timeOfDay(virtualNow), virtualNow};
    // The local clock of a second, worked out once: a tick reads it again.
    const Ticks whole = std::chrono::floor<std::chrono::seconds>(virtualNow);
    if (whole != second_) {
      second_ = whole;
      secondOfDay_ = timeOfDay(time_.day()->clockAt(whole));
    }
    return {secondOfDay_ + (virtualNow - whole), virtualNow};
  }
  bool sleepUntilNextSecond(platform::StopRequest& stop) override { return time_.sleepUntilNextSecond(stop); }

 private:
  static Ticks timeOfDay(Ticks clock) {
    Ticks t = clock % platform::kDay;
    return t < Ticks::zero() ? t + platform::kDay : t;
  }

  SimulatedTime& time_;
  Ticks second_ = Ticks::min();
  Ticks secondOfDay_{};
};

void SimulatedTime::endAt(Ticks end) { end_ = end; }

bool SimulatedTime::ended() const { return ended_; }

std::unique_ptr<platform::Clock> SimulatedTime::makeClock() { return std::make_unique<SimulatedClock>(*this); }

std::unique_ptr<platform::TimerFactory> SimulatedTime::makeTimers() {
  return std::make_unique<SimulatedTimerFactory>(*this);
}

void SimulatedTime::schedule(TimerState& timer, Ticks due) {
  timer.deadline = due;
  if (timer.queued) [[unlikely]]
    unqueue(timer);
  // The latest arming goes after every entry due no later than it.
  const Expiry e{due, order_++, &timer};
  queue_.push_back(e);
  std::size_t at = queue_.size() - 1;
  for (; at > head_ && queue_[at - 1].due > due; --at) queue_[at] = queue_[at - 1];
  queue_[at] = e;
  timer.queued = true;
}

// Out of line: the common arming saves no registers for it.
[[gnu::noinline]] void SimulatedTime::unqueue(TimerState& timer) {
  const auto first = queue_.begin() + static_cast<std::ptrdiff_t>(head_);
  queue_.erase(std::find_if(first, queue_.end(), [&timer](const Expiry& e) { return e.timer == &timer; }));
  timer.queued = false;
}

SimulatedTime::Expiry SimulatedTime::popEarliest() {
  const Expiry e = queue_[head_++];
  e.timer->queued = false;
  if (head_ == queue_.size()) {
    queue_.clear();
    head_ = 0;
  } else if (head_ >= 32 && 2 * head_ >= queue_.size()) [[unlikely]] {
    dropTaken();
  }
  return e;
}

// What was taken is dropped now and then, a few entries moved each time;
// out of line, so that taking one entry saves no registers for it.
[[gnu::noinline]] void SimulatedTime::dropTaken() {
  queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(head_));
  head_ = 0;
}

void SimulatedTime::runUntil(Ticks until) {
  while (head_ < queue_.size() && queue_[head_].due < until) {
    const Expiry e = popEarliest();
    TimerState& s = *e.timer;
    // Stopped or gone since it was armed: that countdown is over.
    if (!s.alive || !s.running || shutDown_) continue;
    if (e.due > now_) now_ = e.due;
    if (s.repeating) {
      schedule(s, e.due + std::max(millis(s.interval), Ticks(std::chrono::milliseconds(1))));
    } else {
      s.running = false;
    }
    s.handler(s.generation);
  }
  if (until > now_) now_ = until;
}

bool SimulatedTime::sleepUntilNextSecond(platform::StopRequest& stop) {
  if (stop.requested()) return true;
  Ticks next = std::chrono::floor<std::chrono::seconds>(now_) + std::chrono::seconds(1);
  const bool last = end_ && next >= *end_;
  if (last) next = *end_;
  runUntil(next);
  if (last) {
    ended_ = true;
    stop.request();
  }
  return stop.requested();
}

}  // namespace brevant::timeline
