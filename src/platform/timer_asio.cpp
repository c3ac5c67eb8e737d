// Timers on steady_timer and an io_context run by a few threads of ours. A
// steady_timer is not safe to use from two threads at once, so each timer
// keeps it under its own mutex; the user's handler always runs with that
// mutex released. A timer on a thread of its own skips Asio: its thread
// sleeps to the deadline itself, one wake-up per tick.

#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
// Asio's fences are fine for ThreadSanitizer here: every steady_timer is
// used under its own mutex. gcc otherwise stops a -fsanitize=thread build.
#pragma GCC diagnostic ignored "-Wtsan"
#endif
#include <asio.hpp>

#ifdef __linux__
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/timer.h"

#include "platform/crash_guard.h"
#include "platform/thread_start.h"

namespace brevant::platform {
namespace {

using Clock = TimerClock;

// The next tick after `deadline`, on its schedule: ticks missed by a late
// wake-up are skipped, not passed on.
Clock::time_point nextTick(Clock::time_point deadline, Clock::duration period) {
  const auto now = Clock::now();
  auto next = deadline + period;
  if (next <= now) next += period * ((now - next) / period + 1);
  return next;
}

struct TimerState : std::enable_shared_from_this<TimerState> {
  TimerState(asio::io_context& pool, TimerHandler h, bool rep) : timer(pool), handler(std::move(h)), repeating(rep) {}

  std::mutex mutex;
  std::condition_variable idle;
  asio::steady_timer timer;
  const TimerHandler handler;
  const bool repeating;
  int interval = 0;
  bool running = false;
  bool dead = false;  // destroyed, or the factory shut down
  std::uint64_t generation = 0;
  std::uint64_t wait = 0;  // the wait whose completion counts
  Clock::time_point deadline{};
  int underWay = 0;  // handlers running now

  void armLocked(Clock::time_point at) {
    deadline = at;
    const std::uint64_t mine = ++wait;
    timer.expires_at(at);
    timer.async_wait([self = shared_from_this(), mine](const asio::error_code& ec) {
      if (!ec) self->expired(mine);
    });
  }

  Clock::duration period() const {
    return std::chrono::milliseconds(repeating ? std::max(interval, 1) : std::max(interval, 0));
  }

  void expired(std::uint64_t which);
  void stopLocked() {
    running = false;
    ++wait;
    timer.cancel();
  }
  // Waits until no handler of this timer runs, except the calling one.
  void waitIdleLocked(std::unique_lock<std::mutex>& lock);
};

thread_local const TimerState* currentTimer = nullptr;

void TimerState::expired(std::uint64_t which) {
  std::uint64_t gen;
  {
    std::lock_guard lock(mutex);
    if (dead || !running || which != wait) return;
    gen = generation;
    if (repeating) {
      // The next deadline follows the last one, so ticks do not drift;
      // ticks missed while the pool was busy are skipped.
      armLocked(nextTick(deadline, period()));
    } else {
      running = false;
    }
    ++underWay;
  }
  const TimerState* outer = currentTimer;
  currentTimer = this;
  try {
    handler(gen);
  } catch (...) {
    // A handler's failure must not take the pool thread down.
  }
  currentTimer = outer;
  {
    std::lock_guard lock(mutex);
    --underWay;
  }
  idle.notify_all();
}

void TimerState::waitIdleLocked(std::unique_lock<std::mutex>& lock) {
  const int self = currentTimer == this ? 1 : 0;
  idle.wait(lock, [&] { return underWay <= self; });
}

// A word that one thread sleeps on until it changes or a deadline comes. On
// Linux a futex, with no mutex: glibc marks a mutex that a condition wait
// takes back as contended, so each tick's unlock after such a wait would
// enter the kernel to wake no one. Elsewhere a condition variable.
class WakeWord {
 public:
  std::uint32_t value() const { return word_.load(std::memory_order_acquire); }
  void bump() {
#ifdef __linux__
    word_.fetch_add(1, std::memory_order_release);
    ::syscall(SYS_futex, &word_, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
#else
    {
      std::lock_guard lock(mutex_);
      word_.fetch_add(1, std::memory_order_release);
    }
    changed_.notify_one();
#endif
  }
  // Returns once the word is not `seen`, at `until` or earlier (a signal):
  // the caller looks again.
  void wait(std::uint32_t seen, const Clock::time_point* until) {
#ifdef __linux__
    // The bitset wait takes an absolute deadline on CLOCK_MONOTONIC, the
    // steady clock's.
    timespec at{};
    if (until != nullptr) {
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(until->time_since_epoch()).count();
      at.tv_sec = static_cast<time_t>(ns / 1000000000);
      at.tv_nsec = static_cast<long>(ns % 1000000000);
    }
    ::syscall(SYS_futex, &word_, FUTEX_WAIT_BITSET_PRIVATE, seen, until != nullptr ? &at : nullptr, nullptr,
              FUTEX_BITSET_MATCH_ANY);
#else
    std::unique_lock lock(mutex_);
    const auto moved = [&] { return value() != seen; };
    if (until != nullptr) {
      changed_.wait_until(lock, *until, moved);
    } else {
      changed_.wait(lock, moved);
    }
#endif
  }

 private:
  std::atomic<std::uint32_t> word_{0};
#ifndef __linux__
  std::mutex mutex_;
  std::condition_variable changed_;
#endif
};

// A repeating timer whose thread waits for the deadline and runs the
// handler, with no io_context between: Asio would add an epoll_wait and two
// timerfd_settime calls to every tick.
struct OwnThreadState {
  explicit OwnThreadState(TimerHandler h) : handler(std::move(h)) {}

  std::mutex mutex;
  WakeWord changed;  // a new deadline, a stop or the end; moved under mutex
  std::condition_variable idle;
  TimerHandler handler;
  static constexpr bool repeating = true;
  int interval = 0;
  bool running = false;
  bool dead = false;
  bool inHandler = false;
  std::uint64_t generation = 0;
  Clock::time_point deadline{};
  std::thread::id thread;

  Clock::duration period() const { return std::chrono::milliseconds(std::max(interval, 1)); }
  void armLocked(Clock::time_point at) {
    deadline = at;
    changed.bump();
  }
  void stopLocked() {
    running = false;
    changed.bump();
  }
  // Ends the thread's loop and waits for a handler under way, unless that
  // handler is the caller.
  void killLocked(std::unique_lock<std::mutex>& lock) {
    dead = true;
    stopLocked();
    if (std::this_thread::get_id() != thread) idle.wait(lock, [&] { return !inHandler; });
  }
  void run();
};

void OwnThreadState::run() {
  std::unique_lock lock(mutex);
  thread = std::this_thread::get_id();
  while (!dead) {
    const std::uint32_t seen = changed.value();
    const bool timed = running;
    const auto at = deadline;
    // The sleep is outside the mutex, so taking it back costs no system call.
    lock.unlock();
    changed.wait(seen, timed ? &at : nullptr);
    lock.lock();
    if (dead || !running || changed.value() != seen || Clock::now() < at) continue;
    const std::uint64_t gen = generation;
    deadline = nextTick(at, period());
    inHandler = true;
    lock.unlock();
    try {
      handler(gen);
    } catch (...) {
      // A handler's failure must not end the ticks.
    }
    lock.lock();
    inHandler = false;
    idle.notify_all();
  }
}

// What both kinds of timer do the same way, under their state's mutex.
template <class State>
class StateTimer : public Timer {
 public:
  explicit StateTimer(std::shared_ptr<State> s) : s_(std::move(s)) {}

  void setInterval(int ms) override {
    std::lock_guard lock(s_->mutex);
    s_->interval = std::max(ms, 0);
    if (s_->running && s_->repeating) s_->armLocked(Clock::now() + s_->period());
  }
  int interval() const override {
    std::lock_guard lock(s_->mutex);
    return s_->interval;
  }
  void start() override {
    std::lock_guard lock(s_->mutex);
    startLocked(Clock::now() + s_->period());
  }
  void startFrom(Clock::time_point from) override {
    std::lock_guard lock(s_->mutex);
    const auto now = Clock::now();
    const auto at = from + s_->period();
    startLocked(at > now ? at : now + s_->period());
  }
  Clock::time_point deadline() const override {
    std::lock_guard lock(s_->mutex);
    return s_->deadline;
  }
  void stop() override {
    std::lock_guard lock(s_->mutex);
    ++s_->generation;
    s_->stopLocked();
  }
  std::uint64_t generation() const override {
    std::lock_guard lock(s_->mutex);
    return s_->generation;
  }

 protected:
  void startLocked(Clock::time_point at) {
    ++s_->generation;
    if (s_->dead) return;
    s_->running = true;
    s_->armLocked(at);
  }

  std::shared_ptr<State> s_;
};

class OwnThreadTimer final : public StateTimer<OwnThreadState> {
 public:
  OwnThreadTimer(std::shared_ptr<OwnThreadState> s, std::thread thread)
      : StateTimer(std::move(s)), thread_(std::move(thread)) {}
  ~OwnThreadTimer() override {
    {
      std::unique_lock lock(s_->mutex);
      s_->killLocked(lock);
    }
    if (!thread_.joinable()) return;
    // From inside its handler the thread ends by itself once that returns.
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();
    } else {
      thread_.join();
    }
  }

  std::thread thread_;
};

class AsioTimer final : public StateTimer<TimerState> {
 public:
  explicit AsioTimer(std::shared_ptr<TimerState> s) : StateTimer(std::move(s)) {}
  ~AsioTimer() override {
    std::unique_lock lock(s_->mutex);
    s_->dead = true;
    s_->stopLocked();
    s_->waitIdleLocked(lock);
  }
};

class AsioTimerFactory final : public TimerFactory {
 public:
  // Our own threads rather than asio::thread_pool: that one hangs in its
  // constructor when a later thread cannot start (the user's thread limit),
  // and ours get their alternate signal stack from the start.
  explicit AsioTimerFactory(int threads) {
    try {
      for (int i = 0; i < std::max(threads, 1); ++i) {
        threads_.push_back(startThread([this] { pool_.run(); }));
      }
    } catch (...) {
      pool_.stop();
      joinThreads();
      throw;
    }
  }
  ~AsioTimerFactory() override {
    shutdown();
    joinThreads();
  }

  std::unique_ptr<Timer> makeOneShot(TimerHandler handler) override { return make(std::move(handler), false); }
  std::unique_ptr<Timer> makeRepeating(TimerHandler handler) override { return make(std::move(handler), true); }
  std::unique_ptr<Timer> makeRepeatingOnOwnThread(TimerHandler handler) override {
    auto s = std::make_shared<OwnThreadState>(std::move(handler));
    std::thread thread;
    try {
      thread = startThread([s] { s->run(); });
    } catch (...) {
      return make(std::move(s->handler), true);
    }
    {
      // Listed before a shutdown can pass, so the shutdown stops it.
      std::lock_guard lock(mutex_);
      if (shutDown_) {
        std::lock_guard own(s->mutex);
        s->dead = true;
        s->stopLocked();
      } else {
        std::erase_if(own_, [](const auto& w) { return w.expired(); });
        own_.push_back(s);
      }
    }
    return std::make_unique<OwnThreadTimer>(std::move(s), std::move(thread));
  }

  void shutdown() override {
    std::lock_guard once(shutdownMutex_);
    std::vector<std::weak_ptr<TimerState>> timers;
    std::vector<std::weak_ptr<OwnThreadState>> own;
    {
      std::lock_guard lock(mutex_);
      shutDown_ = true;
      timers.swap(timers_);
      own.swap(own_);
    }
    for (auto& weak : own) {
      if (auto s = weak.lock()) {
        std::unique_lock lock(s->mutex);
        s->killLocked(lock);
      }
    }
    for (auto& weak : timers) {
      if (auto s = weak.lock()) {
        std::unique_lock lock(s->mutex);
        s->dead = true;
        s->stopLocked();
        s->waitIdleLocked(lock);
      }
    }
    work_.reset();
    pool_.stop();
    // A thread of ours cannot wait for itself; the destructor joins later.
    if (!pool_.get_executor().running_in_this_thread()) joinThreads();
  }

 private:
  std::unique_ptr<Timer> make(TimerHandler handler, bool repeating) {
    auto s = std::make_shared<TimerState>(pool_, std::move(handler), repeating);
    std::lock_guard lock(mutex_);
    if (shutDown_) {
      s->dead = true;
    } else {
      // Forget timers that are gone, so a long run does not grow the list.
      std::erase_if(timers_, [](const auto& w) { return w.expired(); });
      timers_.push_back(s);
    }
    return std::make_unique<AsioTimer>(std::move(s));
  }

  void joinThreads() {
    std::lock_guard lock(joinMutex_);
    const auto join = [](std::thread& t) {
      if (!t.joinable()) return;
      if (t.get_id() == std::this_thread::get_id()) {
        t.detach();
      } else {
        t.join();
      }
    };
    for (auto& t : threads_) join(t);
  }

  asio::io_context pool_;
  asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(pool_);
  std::mutex joinMutex_;  // guards every join
  std::vector<std::thread> threads_;
  std::mutex shutdownMutex_;
  std::mutex mutex_;  // guards shutDown_, timers_ and own_
  bool shutDown_ = false;
  std::vector<std::weak_ptr<TimerState>> timers_;
  std::vector<std::weak_ptr<OwnThreadState>> own_;
};

}  // namespace

std::unique_ptr<TimerFactory> makeAsioTimerFactory(int threads) { return std::make_unique<AsioTimerFactory>(threads); }

}  // namespace brevant::platform
