#pragma once
// A TimerFactory for tests that never fires by itself. A test looks at the
// timers (interval, running, generation, restarts), fires an expiry now on
// its own or another thread, or captures an expiry and delivers it later,
// after the timer was stopped or re-armed, to play a late pool thread.
//
// Time stands still unless the test moves it (advance()): a start puts the
// deadline one interval after now, startFrom() one interval after the
// base it is given, so a test can follow a chain of deadlines exactly.
//
// Timers are numbered in the order they were made. A captured expiry of a
// timer that has been destroyed, or of a factory after shutdown(), is not
// delivered: the real factory promises no handler after either. Join the
// threads that deliver before destroying the timers or the factory.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "platform/timer.h"

namespace testing_support {

class ManualTimerFactory;
struct ManualTimerState;

// What a test can see of one timer; the same numbers the owner sees.
struct ManualTimerInfo {
  std::size_t index = 0;
  bool repeating = false;
  bool alive = true;  // the owner still holds the timer
  bool running = false;
  int interval = 0;
  std::uint64_t generation = 0;
  int starts = 0;            // start() calls
  int stops = 0;             // stop() calls
  int restarts = 0;          // setInterval() on a running repeating timer
  int expiries = 0;          // expiries taken by fire() or capture()
  long long deadlineMs = 0;  // of the last start, in the factory's virtual ms
};

// One expiry taken from a timer, not delivered yet.
class ManualExpiry {
 public:
  ManualExpiry() = default;
  std::uint64_t generation() const { return generation_; }
  std::size_t timerIndex() const { return index_; }
  bool valid() const { return static_cast<bool>(handler_); }

  // Runs the handler on the calling thread with the captured generation.
  // False (nothing run) when the timer is gone or the factory shut down.
  inline bool deliver() const;
  // The same on a new thread; join it.
  std::thread deliverOnThread() const {
    ManualExpiry copy = *this;
    return std::thread([copy] { copy.deliver(); });
  }

 private:
  friend class ManualTimerFactory;
  std::shared_ptr<ManualTimerState> state_;
  std::shared_ptr<brevant::platform::TimerHandler> handler_;
  std::uint64_t generation_ = 0;
  std::size_t index_ = 0;
};

struct ManualTimerState {
  std::mutex* mutex = nullptr;  // the factory's
  const bool* shutDown = nullptr;
  const long long* nowMs = nullptr;  // the factory's virtual time
  ManualTimerInfo info;
  std::shared_ptr<brevant::platform::TimerHandler> handler;
};

class ManualTimerFactory final : public brevant::platform::TimerFactory {
 public:
  ManualTimerFactory() = default;
  ManualTimerFactory(const ManualTimerFactory&) = delete;
  ManualTimerFactory& operator=(const ManualTimerFactory&) = delete;

  std::unique_ptr<brevant::platform::Timer> makeOneShot(brevant::platform::TimerHandler h) override {
    return make(std::move(h), false);
  }
  std::unique_ptr<brevant::platform::Timer> makeRepeating(brevant::platform::TimerHandler h) override {
    return make(std::move(h), true);
  }
  void shutdown() override {
    std::lock_guard lock(mutex_);
    shutDown_ = true;
    ++shutdowns_;
    for (auto& s : states_) {
      if (s->info.running) ++s->info.generation;
      s->info.running = false;
    }
  }

  // --- virtual time ---
  void advance(long long ms) {
    std::lock_guard lock(mutex_);
    nowMs_ += ms;
  }
  long long nowMs() const {
    std::lock_guard lock(mutex_);
    return nowMs_;
  }
  // A virtual time in ms as the owner's clock sees it.
  static brevant::platform::TimerClock::time_point timeAt(long long ms) {
    return brevant::platform::TimerClock::time_point(std::chrono::milliseconds(ms));
  }

  // --- what a test sees ---
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return states_.size();
  }
  ManualTimerInfo info(std::size_t index) const {
    std::lock_guard lock(mutex_);
    return at(index).info;
  }
  std::vector<ManualTimerInfo> all() const {
    std::lock_guard lock(mutex_);
    std::vector<ManualTimerInfo> out;
    for (const auto& s : states_) out.push_back(s->info);
    return out;
  }
  // The running timers, in the order they were made.
  std::vector<ManualTimerInfo> running() const {
    std::lock_guard lock(mutex_);
    std::vector<ManualTimerInfo> out;
    for (const auto& s : states_)
      if (s->info.running) out.push_back(s->info);
    return out;
  }
  bool isShutDown() const {
    std::lock_guard lock(mutex_);
    return shutDown_;
  }
  int shutdowns() const {
    std::lock_guard lock(mutex_);
    return shutdowns_;
  }

  // --- expiries ---
  // The timer expires now: a one-shot stops (its generation stays, as a
  // real expiry does not re-arm), a repeating timer keeps running. The
  // handler is not run yet. Empty when the timer is not running.
  std::optional<ManualExpiry> capture(std::size_t index) {
    std::lock_guard lock(mutex_);
    ManualTimerState& s = at(index);
    if (!s.info.running || !s.info.alive || shutDown_) return std::nullopt;
    if (!s.info.repeating) s.info.running = false;
    ++s.info.expiries;
    ManualExpiry e;
    e.state_ = states_[index];
    e.handler_ = s.handler;
    e.generation_ = s.info.generation;
    e.index_ = index;
    return e;
  }
  // Expires the timer and runs its handler on the calling thread. False
  // when it was not running.
  bool fire(std::size_t index) {
    auto e = capture(index);
    return e && e->deliver();
  }
  // The same, with the handler on a new thread; join it. Not joinable when
  // the timer was not running.
  std::thread fireOnThread(std::size_t index) {
    auto e = capture(index);
    if (!e) return std::thread();
    return e->deliverOnThread();
  }

 private:
  class Proxy final : public brevant::platform::Timer {
   public:
    explicit Proxy(std::shared_ptr<ManualTimerState> s) : s_(std::move(s)) {}
    ~Proxy() override {
      std::lock_guard lock(*s_->mutex);
      s_->info.alive = false;
      s_->info.running = false;
    }
    void setInterval(int ms) override {
      std::lock_guard lock(*s_->mutex);
      s_->info.interval = ms;
      if (s_->info.running && s_->info.repeating) ++s_->info.restarts;
    }
    int interval() const override {
      std::lock_guard lock(*s_->mutex);
      return s_->info.interval;
    }
    void start() override {
      std::lock_guard lock(*s_->mutex);
      startLocked(*s_->nowMs + s_->info.interval);
    }
    void startFrom(brevant::platform::TimerClock::time_point from) override {
      std::lock_guard lock(*s_->mutex);
      const long long base = std::chrono::duration_cast<std::chrono::milliseconds>(from.time_since_epoch()).count();
      const long long at = base + s_->info.interval;
      startLocked(at > *s_->nowMs ? at : *s_->nowMs + s_->info.interval);
    }
    brevant::platform::TimerClock::time_point deadline() const override {
      std::lock_guard lock(*s_->mutex);
      return timeAt(s_->info.deadlineMs);
    }
    void stop() override {
      std::lock_guard lock(*s_->mutex);
      ++s_->info.stops;
      ++s_->info.generation;
      s_->info.running = false;
    }
    std::uint64_t generation() const override {
      std::lock_guard lock(*s_->mutex);
      return s_->info.generation;
    }

   private:
    void startLocked(long long deadlineMs) {
      ++s_->info.starts;
      ++s_->info.generation;
      s_->info.deadlineMs = deadlineMs;
      s_->info.running = !*s_->shutDown;
    }

    std::shared_ptr<ManualTimerState> s_;
  };

  std::unique_ptr<brevant::platform::Timer> make(brevant::platform::TimerHandler h, bool repeating) {
    auto s = std::make_shared<ManualTimerState>();
    s->mutex = &mutex_;
    s->shutDown = &shutDown_;
    s->nowMs = &nowMs_;
    s->handler = std::make_shared<brevant::platform::TimerHandler>(std::move(h));
    s->info.repeating = repeating;
    std::lock_guard lock(mutex_);
    s->info.index = states_.size();
    states_.push_back(s);
    return std::make_unique<Proxy>(std::move(s));
  }
  ManualTimerState& at(std::size_t index) const {
    if (index >= states_.size()) throw std::out_of_range("no such manual timer");
    return *states_[index];
  }

  mutable std::mutex mutex_;
  bool shutDown_ = false;
  long long nowMs_ = 0;
  int shutdowns_ = 0;
  std::vector<std::shared_ptr<ManualTimerState>> states_;
};

inline bool ManualExpiry::deliver() const {
  if (!state_ || !handler_) return false;
  {
    std::lock_guard lock(*state_->mutex);
    if (!state_->info.alive || *state_->shutDown) return false;
  }
  (*handler_)(generation_);
  return true;
}

}  // namespace testing_support
