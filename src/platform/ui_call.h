#pragma once
// The synchronous call onto the UI thread. Other threads use call() to run
// a function there and wait for it; it fails (false) instead of hanging
// when no UI is attached, or the UI is closing, including for callers that
// are already waiting when it goes away.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace brevant::platform {

class UiCall {
 public:
  // Hands a function to the UI thread's event loop to run soon.
  using Poster = std::function<void(std::function<void()>)>;

  // The UI thread attaches itself with a poster once it can run posted work.
  void attach(Poster poster, std::thread::id uiThread = std::this_thread::get_id());
  // The UI is closing or gone: refuse new calls, release every waiter, and
  // make posted work that has not run yet do nothing.
  void detach();
  bool attached() const;

  // Runs fn on the UI thread and returns true once it has run. False when
  // detached (before or while waiting) or when fn threw. On the UI thread
  // itself it runs fn directly.
  bool call(const std::function<void()>& fn);

 private:
  struct Pending;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  Poster poster_;
  std::thread::id uiThread_;
  bool attached_ = false;
  std::uint64_t epoch_ = 0;  // moved on by each detach
};

}  // namespace brevant::platform
