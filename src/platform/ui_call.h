#pragma once
// The synchronous call onto the UI thread. Other threads use call() to run
// a function there and wait for it; it fails (false) instead of hanging
// when no UI is attached, or the UI is closing, including for callers that
// are already waiting when it goes away, and when the UI does not get to
// the work within a bound: a stalled display must never hold up a caller
// (the board's writes) for longer than that.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>

namespace brevant::platform {

class UiCall {
 public:
  // Hands a function to the UI thread's event loop to run soon. It must not
  // call into UiCall.
  using Poster = std::function<void(std::function<void()>)>;

  // How long call() waits for the UI thread to start the work.
  static constexpr std::chrono::milliseconds kBound{100};

  explicit UiCall(std::chrono::milliseconds bound = kBound) : bound_(bound) {}
  // Detaches; no call may be under way any more.
  ~UiCall();
  UiCall(const UiCall&) = delete;
  UiCall& operator=(const UiCall&) = delete;

  // The UI thread attaches itself with a poster once it can run posted work.
  void attach(Poster poster, std::thread::id uiThread = std::this_thread::get_id());
  // No UI thread: every caller's thread counts as one, so call() runs fn at
  // once where it is called (sinks that are safe on any thread).
  void attachAnyThread();
  // The UI is closing or gone: refuse new calls, release every waiter, and
  // make posted work that has not run yet do nothing. The poster is not
  // called again once detach() has returned. A function already running on
  // the UI thread finishes, and its caller gets true.
  void detach();

  // Runs fn on the UI thread and returns true once it has run. False when
  // detached (before or while waiting) or when fn threw. On the UI thread
  // itself it runs fn directly.
  // False too when the UI has not started fn within the bound: fn then
  // never runs, and the UI counts as not answering: every call fails at
  // once, posting nothing, until the UI thread has reached that abandoned
  // work. A fn that has started is waited for, and its caller gets true.
  bool call(const std::function<void()>& fn);

  // Hands fn to the UI thread to run when it gets there, without waiting,
  // even while the UI counts as not answering: for work that must not be
  // lost to a stall. The caller keeps such posts few. False when detached;
  // posted work that has not run when the UI detaches does nothing, and a
  // throw from fn is swallowed. Attached for any thread, fn runs at once.
  bool post(std::function<void()> fn);

 private:
  struct Pending;
  mutable std::mutex mutex_;  // held while posting, so detach() waits for a post under way
  Poster poster_;
  std::thread::id uiThread_;
  bool attached_ = false;
  bool anyThread_ = false;
  // Attached for any thread: call() then takes no lock, which the threads
  // that switch at the same moment would share.
  std::atomic<bool> direct_{false};
  std::unordered_set<std::shared_ptr<Pending>> waiting_;
  // Cleared by detach(): what post() handed over does nothing from then on.
  std::shared_ptr<std::atomic<bool>> open_;
  const std::chrono::milliseconds bound_;
  // The work that timed out, while the UI has not reached it.
  std::shared_ptr<Pending> unanswered_;
};

}  // namespace brevant::platform
