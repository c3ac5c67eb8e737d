#pragma once
// Stand-ins for the UI thread in tests: a thread running posted work in
// order (UiLoop), and a UI that keeps posted work until told to run it
// (HeldUi), for calls that must wait.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ui_call.h"

namespace testing_support {

class UiLoop {
 public:
  UiLoop() : thread_([this] { run(); }) {}
  ~UiLoop() { stop(); }
  UiLoop(const UiLoop&) = delete;
  UiLoop& operator=(const UiLoop&) = delete;

  std::thread::id id() const { return thread_.get_id(); }
  void attach(brevant::platform::UiCall& ui) {
    ui.attach([this](std::function<void()> f) { post(std::move(f)); }, id());
  }
  void post(std::function<void()> f) {
    {
      std::lock_guard lock(mutex_);
      work_.push_back(std::move(f));
    }
    cv_.notify_one();
  }
  // Runs f on the loop and waits for it.
  void runAndWait(std::function<void()> f) {
    std::promise<void> done;
    post([&] {
      f();
      done.set_value();
    });
    done.get_future().wait();
  }
  // Work still queued is dropped, as by a window that has gone.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    cv_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      cv_.wait(lock, [&] { return stopping_ || !work_.empty(); });
      if (stopping_) return;
      auto f = std::move(work_.front());
      work_.pop_front();
      lock.unlock();
      f();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> work_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the rest is ready
};

// A UI thread that is busy: posted work waits until runAll().
class HeldUi {
 public:
  void attach(brevant::platform::UiCall& ui, std::thread::id uiThread = std::thread::id()) {
    ui.attach(
        [this](std::function<void()> f) {
          {
            std::lock_guard lock(mutex_);
            held_.push_back(std::move(f));
          }
          cv_.notify_all();
        },
        uiThread);
  }
  // Until at least n pieces of work have been posted.
  void waitForPosted(std::size_t n) {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return held_.size() >= n; });
  }
  std::size_t posted() {
    std::lock_guard lock(mutex_);
    return held_.size();
  }
  void runAll() {
    std::vector<std::function<void()>> work;
    {
      std::lock_guard lock(mutex_);
      work.swap(held_);
    }
    for (auto& f : work) f();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::function<void()>> held_;
};

// Fails the test program instead of letting a deadlock hang it.
class Watchdog {
 public:
  explicit Watchdog(int seconds, const char* what) : what_(what) {
    thread_ = std::thread([this, seconds] {
      std::unique_lock lock(mutex_);
      if (!cv_.wait_for(lock, std::chrono::seconds(seconds), [&] { return done_; })) {
        std::fprintf(stderr, "watchdog: %s did not finish, probably a deadlock\n", what_);
        std::abort();
      }
    });
  }
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  const char* what_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace testing_support
