#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#include <QMetaObject>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>

#include "app/close_on_signal.h"
#include "app/form1.h"
#include "platform/stop_signals.h"

namespace brevant {

namespace {
// How long the window's thread has to close the window on a signal.
constexpr auto kCloseGrace = std::chrono::seconds(1);

// The signal's default action, from the watcher, where it is blocked.
[[noreturn]] void dieOf(int signal) {
  std::signal(signal, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}
}  // namespace

struct WindowSignals::Impl {
  enum class Phase { before, open, gone };

  // On the watcher's thread, one signal at a time.
  void onSignal(int signal) {
    std::unique_lock lock(mutex);
    if (phase == Phase::before) dieOf(signal);
    if (phase == Phase::gone || asked) return;
    asked = true;
    Form1* const w = window;
    // Dropped with the window's events should it go first.
    QMetaObject::invokeMethod(
        w, [w] { w->close(); }, Qt::QueuedConnection);
    if (changed.wait_for(lock, kCloseGrace, [&] { return closed || phase == Phase::gone; })) return;
    // The window's thread is stuck (a stalled display): the board must
    // not wait for it. windowGone() waits on the lock, so w stays.
    w->closeWithoutUi();
    ::_exit(1);
  }

  platform::StopSignals watcher;
  std::mutex mutex;
  std::condition_variable changed;
  Phase phase = Phase::before;
  Form1* window = nullptr;
  bool asked = false;
  bool closed = false;
};

WindowSignals::WindowSignals() : impl_(std::make_unique<Impl>()) {
  impl_->watcher.setHandler([impl = impl_.get()](int signal) { impl->onSignal(signal); });
}

WindowSignals::~WindowSignals() {
  windowGone();
  impl_->watcher.setHandler(nullptr);
}

void WindowSignals::closeOnSignal(Form1& window) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->window = &window;
    impl_->phase = Impl::Phase::open;
  }
  QObject::connect(&window, &Form1::closed, &window, [impl = impl_.get()] {
    {
      std::lock_guard lock(impl->mutex);
      impl->closed = true;
    }
    impl->changed.notify_all();
  });
}

void WindowSignals::windowGone() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->phase = Impl::Phase::gone;
    impl_->window = nullptr;
  }
  impl_->changed.notify_all();
}

}  // namespace brevant
