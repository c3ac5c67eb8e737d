// Timers on steady_timer and an io_context run by a few threads of ours. A
// steady_timer is not safe to use from two threads at once, so each timer
// keeps it under its own mutex; the user's handler always runs with that
// mutex released.

#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
// Asio's fences are fine for ThreadSanitizer here: every steady_timer is
// used under its own mutex. gcc otherwise stops a -fsanitize=thread build.
#pragma GCC diagnostic ignored "-Wtsan"
#endif
#include <asio.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/timer.h"

#include "platform/crash_guard.h"
#include "platform/thread_start.h"

namespace brevant::platform {
namespace {

using Clock = TimerClock;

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
      const auto now = Clock::now();
      auto next = deadline + period();
      if (next <= now) next += period() * ((now - next) / period() + 1);
      armLocked(next);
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

class AsioTimer final : public Timer {
 public:
  explicit AsioTimer(std::shared_ptr<TimerState> s) : s_(std::move(s)) {}
  ~AsioTimer() override {
    std::unique_lock lock(s_->mutex);
    s_->dead = true;
    s_->stopLocked();
    s_->waitIdleLocked(lock);
  }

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

 private:
  void startLocked(Clock::time_point at) {
    ++s_->generation;
    if (s_->dead) return;
    s_->running = true;
    s_->armLocked(at);
  }

  std::shared_ptr<TimerState> s_;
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
    // One thread on an io_context of its own: the thread that waits is the
    // one that runs the handler, and none other wakes (concurrency hint 1).
    auto own = std::make_unique<OwnContext>();
    try {
      own->thread = startThread([ctx = &own->context] { ctx->run(); });
    } catch (...) {
      return make(std::move(handler), true);
    }
    asio::io_context& context = own->context;
    {
      // Listed before a shutdown can pass, so the shutdown stops it.
      std::lock_guard lock(mutex_);
      if (!shutDown_) {
        std::lock_guard join(joinMutex_);
        own_.push_back(std::move(own));
      }
    }
    if (own) {
      own->work.reset();
      own->context.stop();
      own->thread.join();
      return make(std::move(handler), true);
    }
    return make(std::move(handler), true, context);
  }

  void shutdown() override {
    std::lock_guard once(shutdownMutex_);
    std::vector<std::weak_ptr<TimerState>> timers;
    {
      std::lock_guard lock(mutex_);
      shutDown_ = true;
      timers.swap(timers_);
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
    bool onOurThread = pool_.get_executor().running_in_this_thread();
    {
      std::lock_guard lock(joinMutex_);
      for (auto& own : own_) {
        own->work.reset();
        own->context.stop();
        onOurThread = onOurThread || own->context.get_executor().running_in_this_thread();
      }
    }
    // A thread of ours cannot wait for itself; the destructor joins later.
    if (!onOurThread) joinThreads();
  }

 private:
  struct OwnContext {
    asio::io_context context{1};
    asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(context);
    std::thread thread;
  };

  std::unique_ptr<Timer> make(TimerHandler handler, bool repeating) {
    return make(std::move(handler), repeating, pool_);
  }
  std::unique_ptr<Timer> make(TimerHandler handler, bool repeating, asio::io_context& context) {
    auto s = std::make_shared<TimerState>(context, std::move(handler), repeating);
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
    for (auto& own : own_) join(own->thread);
  }

  asio::io_context pool_;
  asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(pool_);
  std::mutex joinMutex_;  // guards own_'s list and every join
  std::vector<std::thread> threads_;
  std::vector<std::unique_ptr<OwnContext>> own_;  // kept to the end: their timers refer to them
  std::mutex shutdownMutex_;
  std::mutex mutex_;  // guards shutDown_ and timers_
  bool shutDown_ = false;
  std::vector<std::weak_ptr<TimerState>> timers_;
};

}  // namespace

std::unique_ptr<TimerFactory> makeAsioTimerFactory(int threads) { return std::make_unique<AsioTimerFactory>(threads); }

}  // namespace brevant::platform
