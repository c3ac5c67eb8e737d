#include "platform/stop_signals.h"

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#include <future>
#else
#include <pthread.h>
#include <signal.h>
#endif

#include <csignal>
#include <thread>

namespace brevant::platform {

#ifdef _WIN32

const std::vector<SignalRule>& endingSignals() {
  // Ctrl+C, Ctrl+Break, the console's and the session's end come as
  // console and window events instead (StopSignals).
  static const std::vector<SignalRule> rules = {
      {SIGABRT, SignalEnd::Crash}, {SIGSEGV, SignalEnd::Crash}, {SIGFPE, SignalEnd::Crash}, {SIGILL, SignalEnd::Crash}};
  return rules;
}

#else

const std::vector<SignalRule>& endingSignals() {
  static const std::vector<SignalRule> rules = [] {
    std::vector<SignalRule> r = {
        {SIGINT, SignalEnd::Stop},
        {SIGTERM, SignalEnd::Stop},
        {SIGHUP, SignalEnd::Stop},
        {SIGQUIT, SignalEnd::Stop},
        {SIGUSR1, SignalEnd::Stop},
        {SIGUSR2, SignalEnd::Stop},
        {SIGALRM, SignalEnd::Stop},
        {SIGVTALRM, SignalEnd::Stop},
        {SIGPROF, SignalEnd::Stop},
        {SIGXCPU, SignalEnd::Stop},
        // A reader of stdout that went away, a file grown past its limit:
        // the write fails with EPIPE or EFBIG, and the writer copes.
        {SIGPIPE, SignalEnd::Ignore},
        {SIGXFSZ, SignalEnd::Ignore},
        {SIGABRT, SignalEnd::Crash},
        {SIGSEGV, SignalEnd::Crash},
        {SIGBUS, SignalEnd::Crash},
        {SIGFPE, SignalEnd::Crash},
        {SIGILL, SignalEnd::Crash},
        {SIGTRAP, SignalEnd::Crash},
        {SIGSYS, SignalEnd::Crash},
    };
#ifdef SIGIO
    r.push_back({SIGIO, SignalEnd::Stop});
#endif
#if defined(SIGPOLL) && (!defined(SIGIO) || SIGPOLL != SIGIO)
    r.push_back({SIGPOLL, SignalEnd::Stop});
#endif
#ifdef SIGPWR
    r.push_back({SIGPWR, SignalEnd::Stop});
#endif
#ifdef SIGSTKFLT
    r.push_back({SIGSTKFLT, SignalEnd::Stop});
#endif
#ifdef SIGEMT
    r.push_back({SIGEMT, SignalEnd::Crash});
#endif
#ifdef SIGLOST
    r.push_back({SIGLOST, SignalEnd::Stop});
#endif
#ifdef SIGRTMIN
    // The ones the C library keeps for itself lie below SIGRTMIN.
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) r.push_back({s, SignalEnd::Stop});
#endif
    return r;
  }();
  return rules;
}

#endif

std::vector<int> signalsThat(SignalEnd end) {
  std::vector<int> out;
  for (const SignalRule& rule : endingSignals())
    if (rule.end == end) out.push_back(rule.signal);
  return out;
}

void StopSignals::setHandler(Handler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
  if (pending_ && handler_) {
    handler_(*pending_);
    pending_.reset();
  }
}

void StopSignals::deliver(int signal) {
  std::lock_guard lock(mutex_);
  if (quitting_) return;
  if (handler_) {
    handler_(signal);
  } else {
    pending_ = signal;
  }
}

#ifdef _WIN32

struct StopSignals::Watcher {
  static bool deliverFromOutside(int signal);
  static void awaitShutDown();
  static BOOL WINAPI consoleEvent(DWORD type);
  static void watchSessionEnd(std::promise<HWND>& made);
  static LRESULT CALLBACK sessionMessage(HWND window, UINT message, WPARAM w, LPARAM l);

  static inline std::atomic<int> inFlight_ = 0;
  static inline std::atomic<StopSignals*> instance_ = nullptr;
  static inline HANDLE shutDown_ = nullptr;
  std::promise<HWND> sessionMade_;  // outlives the watcher's use of it
  std::thread sessionWatcher_;
  HWND sessionWindow_ = nullptr;
};

StopSignals::StopSignals() : watcher_(std::make_unique<Watcher>()) {
  Watcher& w = *watcher_;
  Watcher::shutDown_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);  // released by the end of the process
  Watcher::instance_ = this;
  SetConsoleCtrlHandler(&Watcher::consoleEvent, TRUE);
  std::future<HWND> window = w.sessionMade_.get_future();
  w.sessionWatcher_ = std::thread([&w] { Watcher::watchSessionEnd(w.sessionMade_); });
  w.sessionWindow_ = window.get();
}

StopSignals::~StopSignals() {
  shutDownDone();
  SetConsoleCtrlHandler(&Watcher::consoleEvent, FALSE);
  Watcher::instance_ = nullptr;
  // A handler that found this object before it was unhooked is let finish.
  while (Watcher::inFlight_ > 0) Sleep(1);
  if (watcher_->sessionWindow_ != nullptr) PostMessageW(watcher_->sessionWindow_, WM_CLOSE, 0, 0);
  watcher_->sessionWatcher_.join();
}

void StopSignals::shutDownDone() {
  if (Watcher::shutDown_ != nullptr) SetEvent(Watcher::shutDown_);
}

// Hands a signal from a thread of the system's to the object, if it is
// still there; false when it is gone.
bool StopSignals::Watcher::deliverFromOutside(int signal) {
  ++inFlight_;
  StopSignals* const self = instance_;
  if (self != nullptr) self->deliver(signal);
  --inFlight_;
  return self != nullptr;
}

// Windows ends the process as soon as the handler of a console close or of
// the session's end returns: wait for the shutdown, but return before
// Windows' own limit of about 5 s.
void StopSignals::Watcher::awaitShutDown() {
  if (shutDown_ != nullptr) WaitForSingleObject(shutDown_, 4000);
}

BOOL WINAPI StopSignals::Watcher::consoleEvent(DWORD type) {
  if (!deliverFromOutside(type == CTRL_C_EVENT ? 2 : 15)) return FALSE;
  if (type == CTRL_CLOSE_EVENT) awaitShutDown();
  return TRUE;
}

// A console program that has loaded user32.dll (Qt does) hears of log-off
// and shut-down only as messages to a top-level window: a hidden one, on a
// thread of its own.
void StopSignals::Watcher::watchSessionEnd(std::promise<HWND>& made) {
  WNDCLASSW kind{};
  kind.lpfnWndProc = &Watcher::sessionMessage;
  kind.hInstance = GetModuleHandleW(nullptr);
  kind.lpszClassName = L"brevant-run session end";
  RegisterClassW(&kind);
  HWND window = CreateWindowExW(0, kind.lpszClassName, L"brevant-run", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                kind.hInstance, nullptr);
  made.set_value(window);
  if (window == nullptr) return;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
}

LRESULT CALLBACK StopSignals::Watcher::sessionMessage(HWND window, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      if (w != FALSE && deliverFromOutside(15)) awaitShutDown();
      return 0;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, w, l);
  }
}

#else

struct StopSignals::Watcher {
  sigset_t set{};
  std::thread thread;
};

StopSignals::StopSignals() : watcher_(std::make_unique<Watcher>()) {
  sigset_t& set_ = watcher_->set;
  sigemptyset(&set_);
  for (const int s : signalsThat(SignalEnd::Stop)) sigaddset(&set_, s);
  pthread_sigmask(SIG_BLOCK, &set_, nullptr);
  // A shell starts background commands with SIGINT ignored, and an ignored
  // signal never reaches sigwait; here each of them is always STOP.
  for (const int s : signalsThat(SignalEnd::Stop)) std::signal(s, SIG_DFL);
  for (const int s : signalsThat(SignalEnd::Ignore)) std::signal(s, SIG_IGN);
  watcher_->thread = std::thread([this] {
    for (;;) {
      int signal = 0;
      if (sigwait(&watcher_->set, &signal) != 0) continue;
      {
        std::lock_guard lock(mutex_);
        if (quitting_) return;
      }
      deliver(signal);
    }
  });
}

StopSignals::~StopSignals() {
  {
    std::lock_guard lock(mutex_);
    quitting_ = true;
  }
  pthread_kill(watcher_->thread.native_handle(), SIGTERM);
  watcher_->thread.join();
}

void StopSignals::shutDownDone() {}

#endif

}  // namespace brevant::platform
