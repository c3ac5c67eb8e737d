#include "timeline/simulated_time.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <utility>

namespace brevant::timeline {

struct SimulatedTime::TimerState {
  platform::TimerHandler handler;
  bool repeating = false;
  bool alive = true;
  bool running = false;
  bool queued = false;  // has its entry in the queue, maybe one that no longer counts
  // These three are written under the timeline's mutex and read without it.
  std::atomic<int> interval{0};
  std::atomic<std::uint64_t> generation{0};  // what the handler is told, as the contract has it
  std::atomic<Ticks> deadline{Ticks{0}};     // where the last start put the end of the countdown

  int intervalNow() const { return interval.load(std::memory_order_acquire); }
  void nextGeneration() { generation.store(generation.load(std::memory_order_relaxed) + 1, std::memory_order_release); }
};

namespace {

Ticks millis(int ms) { return std::chrono::milliseconds(std::max(ms, 0)); }

}  // namespace

class SimulatedTimer final : public platform::Timer {
 public:
  SimulatedTimer(SimulatedTime& time, std::shared_ptr<SimulatedTime::TimerState> s) : time_(time), s_(std::move(s)) {}
  ~SimulatedTimer() override {
    std::lock_guard lock(time_.mutex_);
    s_->alive = false;
    s_->running = false;
  }

  void setInterval(int ms) override {
    std::lock_guard lock(time_.mutex_);
    s_->interval.store(ms, std::memory_order_release);
    if (s_->running && s_->repeating) time_.schedule(*s_, time_.now() + period());
  }
  int interval() const override { return s_->intervalNow(); }
  void start() override {
    std::lock_guard lock(time_.mutex_);
    arm(time_.now() + period());
  }
  void startFrom(platform::TimerClock::time_point from) override {
    std::lock_guard lock(time_.mutex_);
    // Virtual time stands in for the steady clock's count.
    const Ticks due = std::chrono::duration_cast<Ticks>(from.time_since_epoch()) + period();
    const Ticks now = time_.now();
    arm(due < now ? now + period() : due);  // long past: afresh from now
  }
  platform::TimerClock::time_point deadline() const override {
    return platform::TimerClock::time_point(
        std::chrono::duration_cast<platform::TimerClock::duration>(s_->deadline.load(std::memory_order_acquire)));
  }
  void stop() override {
    std::lock_guard lock(time_.mutex_);
    s_->nextGeneration();
    s_->running = false;  // its entry, if any, no longer counts
  }
  std::uint64_t generation() const override { return s_->generation.load(std::memory_order_acquire); }

 private:
  // Under the timeline's mutex: a new countdown to `due`, unless shut down.
  void arm(Ticks due) {
    s_->nextGeneration();
    if (time_.shutDown_) {
      s_->running = false;
      return;
    }
    s_->running = true;
    time_.schedule(*s_, due);
  }

  // A repeating timer never expires twice at one instant.
  Ticks period() const {
    const int ms = s_->intervalNow();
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
    std::lock_guard lock(time_.mutex_);
    time_.shutDown_ = true;
    for (const auto& s : time_.timers_) {
      if (s->running) s->nextGeneration();
      s->running = false;
    }
  }

 private:
  std::unique_ptr<platform::Timer> make(platform::TimerHandler h, bool repeating) {
    auto s = std::make_shared<SimulatedTime::TimerState>();
    s->handler = std::move(h);
    s->repeating = repeating;
    {
      std::lock_guard lock(time_.mutex_);
      time_.timers_.push_back(s);
    }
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
    Ticks t = (time_.day() ? time_.day()->clockAt(virtualNow) : virtualNow) % platform::kDay;
    if (t < Ticks::zero()) t += platform::kDay;
    return {t, virtualNow};
  }
  bool sleepUntilNextSecond(platform::StopRequest& stop) override { return time_.sleepUntilNextSecond(stop); }

 private:
  SimulatedTime& time_;
};

Ticks SimulatedTime::now() const { return now_.load(std::memory_order_acquire); }

void SimulatedTime::endAt(Ticks end) {
  std::lock_guard lock(mutex_);
  end_ = end;
}

bool SimulatedTime::ended() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

std::unique_ptr<platform::Clock> SimulatedTime::makeClock() { return std::make_unique<SimulatedClock>(*this); }

std::unique_ptr<platform::TimerFactory> SimulatedTime::makeTimers() {
  return std::make_unique<SimulatedTimerFactory>(*this);
}

void SimulatedTime::schedule(TimerState& timer, Ticks due) {
  timer.deadline.store(due, std::memory_order_release);
  if (timer.queued) unqueue(timer);
  // The latest arming goes after every entry due no later than it.
  const Expiry e{due, order_++, &timer};
  queue_.push_back(e);
  std::size_t at = queue_.size() - 1;
  for (; at > head_ && queue_[at - 1].due > due; --at) queue_[at] = queue_[at - 1];
  queue_[at] = e;
  timer.queued = true;
}

void SimulatedTime::unqueue(TimerState& timer) {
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
  } else if (head_ >= 32 && 2 * head_ >= queue_.size()) {
    // What was taken is dropped now and then, a few entries moved each time.
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
  }
  return e;
}

void SimulatedTime::runUntil(Ticks until) {
  std::unique_lock lock(mutex_);
  while (head_ < queue_.size() && queue_[head_].due < until) {
    const Expiry e = popEarliest();
    TimerState& s = *e.timer;
    // Stopped or gone since it was armed: that countdown is over.
    if (!s.alive || !s.running || shutDown_) continue;
    if (e.due > now()) now_.store(e.due, std::memory_order_release);
    if (s.repeating) {
      schedule(s, e.due + std::max(millis(s.intervalNow()), Ticks(std::chrono::milliseconds(1))));
    } else {
      s.running = false;
    }
    const std::uint64_t generation = s.generation.load(std::memory_order_relaxed);
    // Not under the timeline: the handler may take a lock whose holder
    // waits for the timeline (an output's, held while it arms its timers).
    lock.unlock();
    s.handler(generation);
    lock.lock();
  }
  if (until > now()) now_.store(until, std::memory_order_release);
}

bool SimulatedTime::sleepUntilNextSecond(platform::StopRequest& stop) {
  if (stop.requested()) return true;
  Ticks next;
  bool last = false;
  {
    std::lock_guard lock(mutex_);
    next = std::chrono::floor<std::chrono::seconds>(now()) + std::chrono::seconds(1);
    if (end_ && next >= *end_) {
      next = *end_;
      last = true;
    }
  }
  runUntil(next);
  if (last) {
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    stop.request();
  }
  return stop.requested();
}

}  // namespace brevant::timeline
