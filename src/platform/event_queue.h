#pragma once
// Work run in the order posted by the one thread that pumps the queue: what
// the UI thread's event loop is to the window, for brevant-run and tests.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace brevant::platform {

class EventQueue {
 public:
  using Duration = std::chrono::steady_clock::duration;

  // Never waits; any thread.
  void post(std::function<void()> fn) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(fn));
    }
    ready_.notify_one();
  }

  // Runs posted work on the calling thread until done() holds. False when
  // `limit` passes first.
  bool runUntil(const std::function<bool()>& done, Duration limit = Duration::max()) {
    const auto now = std::chrono::steady_clock::now();
    const auto end = limit >= std::chrono::steady_clock::time_point::max() - now
                         ? std::chrono::steady_clock::time_point::max()
                         : now + limit;
    while (!done()) {
      std::unique_lock lock(mutex_);
      if (!ready_.wait_until(lock, end, [this] { return !queue_.empty(); })) return done();
      auto fn = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      fn();
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace brevant::platform
