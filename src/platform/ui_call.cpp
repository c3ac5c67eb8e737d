/*
 * Runs functions on the UI thread for other threads, either waiting for the result or just
 * posting. A waited call is shared between the caller and the posted work, and its state, under
 * its own mutex, settles who wins when a timeout, a detach and the UI thread meet. The object's
 * mutex guards the attachment and the set of waiting calls; it is released before a caller waits
 * or runs a function itself.
 */
#include "platform/ui_call.h"

#include <condition_variable>

namespace brevant::platform {

// One call on its way. The posted work holds it too, so it may run (and
// find itself abandoned) after the caller has gone.
struct UiCall::Pending {
  enum class State { queued, running, done, abandoned };
  explicit Pending(const std::function<void()>* f) : fn(f) {}

  // On the UI thread.
  void run() {
    {
      std::lock_guard lock(mutex);
      reached = true;
      // Abandoned calls stop here without touching fn, which may be gone by now.
      if (state != State::queued) return;
      state = State::running;
    }
    bool ran = true;
    try {
      (*fn)();
    } catch (...) {
      ran = false;
    }
    {
      std::lock_guard lock(mutex);
      state = State::done;
      ok = ran;
    }
    cv.notify_all();
  }
  void abandon() {
    {
      std::lock_guard lock(mutex);
      // A call already running is left alone; its caller waits for it to finish.
      if (state != State::queued) return;
      state = State::abandoned;
    }
    cv.notify_all();
  }
  enum class Outcome { ran, failed, unanswered };
  Outcome wait(std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex);
    const auto over = [&] { return state == State::done || state == State::abandoned; };
    if (!cv.wait_for(lock, bound, over)) {
      // Giving up happens under the mutex that run() needs to start, so fn either never starts or
      // is waited for.
      if (state == State::queued) {
        state = State::abandoned;
        return Outcome::unanswered;
      }
      // No bound here, since fn may use the caller's locals: with a bound of 100 ms and an fn that
      // takes 300 ms, the caller returns after about 300.
      cv.wait(lock, over);  // started: it finishes on the UI thread
    }
    return state == State::done && ok ? Outcome::ran : Outcome::failed;
  }
  bool wasReached() {
    std::lock_guard lock(mutex);
    return reached;
  }

  const std::function<void()>* const fn;  // the caller's, valid until it stops waiting
  std::mutex mutex;
  std::condition_variable cv;
  State state = State::queued;
  bool ok = false;
  bool reached = false;  // the UI thread got to it, run or not
};

UiCall::~UiCall() { detach(); }

void UiCall::attach(Poster poster, std::thread::id uiThread) {
  std::lock_guard lock(mutex_);
  poster_ = std::move(poster);
  uiThread_ = uiThread;
  attached_ = static_cast<bool>(poster_);
  anyThread_ = false;
  direct_ = false;
  unanswered_.reset();
  // Work posted under an earlier attachment holds the old flag, so closing it drops that work even
  // though a new poster is in place.
  if (open_) open_->store(false);
  open_ = std::make_shared<std::atomic<bool>>(attached_);
}

void UiCall::attachAnyThread() {
  std::lock_guard lock(mutex_);
  poster_ = nullptr;
  attached_ = true;
  anyThread_ = true;
  direct_ = true;
  unanswered_.reset();
  if (open_) open_->store(false);
}

void UiCall::detach() {
  std::unordered_set<std::shared_ptr<Pending>> waiting;
  {
    std::lock_guard lock(mutex_);
    attached_ = false;
    anyThread_ = false;
    direct_ = false;
    poster_ = nullptr;
    unanswered_.reset();
    if (open_) open_->store(false);
    waiting.swap(waiting_);
  }
  // Done after mutex_ is released; each woken caller takes that mutex again in call().
  for (const auto& p : waiting) p->abandon();
}

bool UiCall::call(const std::function<void()>& fn) {
  if (direct_.load(std::memory_order_acquire)) {
    try {
      fn();
      return true;
    } catch (...) {
      return false;
    }
  }
  std::shared_ptr<Pending> pending;
  {
    std::unique_lock lock(mutex_);
    if (!attached_) return false;
    // Posting to the UI thread from itself and then waiting would block the very thread that has
    // to run the work.
    if (anyThread_ || std::this_thread::get_id() == uiThread_) {
      lock.unlock();
      try {
        fn();
        return true;
      } catch (...) {
        return false;
      }
    }
    if (unanswered_) {
      // While the UI thread has not got to a call that timed out, later calls fail at once instead
      // of each waiting out the bound.
      if (!unanswered_->wasReached()) return false;
      unanswered_.reset();
    }
    pending = std::make_shared<Pending>(&fn);
    waiting_.insert(pending);
    try {
      poster_([pending] { pending->run(); });
    } catch (...) {
      waiting_.erase(pending);
      return false;
    }
  }
  const Pending::Outcome outcome = pending->wait(bound_);
  std::lock_guard lock(mutex_);
  // Erased only by the caller while attached: detach() took them all.
  if (waiting_.erase(pending) != 0 && outcome == Pending::Outcome::unanswered && !unanswered_) unanswered_ = pending;
  return outcome == Pending::Outcome::ran;
}

bool UiCall::post(std::function<void()> fn) {
  std::unique_lock lock(mutex_);
  if (!attached_) return false;
  const auto runHere = [](const std::function<void()>& f) {
    try {
      f();
    } catch (...) {
    }
  };
  if (anyThread_) {
    lock.unlock();
    runHere(fn);
    return true;
  }
  try {
    // The flag is read when the work runs, so a detach in between drops it; true means handed
    // over, not run.
    poster_([open = open_, fn = std::move(fn), runHere] {
      if (open->load(std::memory_order_acquire)) runHere(fn);
    });
  } catch (...) {
    return false;
  }
  return true;
}

}  // namespace brevant::platform
