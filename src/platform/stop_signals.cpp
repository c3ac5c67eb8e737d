#include "platform/stop_signals.h"

#ifndef _WIN32
#include <pthread.h>
#endif

#include <csignal>

namespace brevant::platform {

#ifdef _WIN32

const std::vector<SignalRule>& endingSignals() {
  // Ctrl+C, Ctrl+Break, the console's and the session's end come as
  // console and window events instead (StopSignals).
  static const std::vector<SignalRule> rules = {
      {SIGABRT, SignalEnd::Crash}, {SIGSEGV, SignalEnd::Crash},
      {SIGFPE, SignalEnd::Crash},  {SIGILL, SignalEnd::Crash}};
  return rules;
}

#else

const std::vector<SignalRule>& endingSignals() {
  static const std::vector<SignalRule> rules = [] {
    std::vector<SignalRule> r = {
        {SIGINT, SignalEnd::Stop},    {SIGTERM, SignalEnd::Stop},   {SIGHUP, SignalEnd::Stop},
        {SIGQUIT, SignalEnd::Stop},   {SIGUSR1, SignalEnd::Stop},   {SIGUSR2, SignalEnd::Stop},
        {SIGALRM, SignalEnd::Stop},   {SIGVTALRM, SignalEnd::Stop}, {SIGPROF, SignalEnd::Stop},
        {SIGXCPU, SignalEnd::Stop},
        // A reader of stdout that went away, a file grown past its limit:
        // the write fails with EPIPE or EFBIG, and the writer copes.
        {SIGPIPE, SignalEnd::Ignore}, {SIGXFSZ, SignalEnd::Ignore},
        {SIGABRT, SignalEnd::Crash},  {SIGSEGV, SignalEnd::Crash},  {SIGBUS, SignalEnd::Crash},
        {SIGFPE, SignalEnd::Crash},   {SIGILL, SignalEnd::Crash},   {SIGTRAP, SignalEnd::Crash},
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

StopSignals::StopSignals() {
  shutDown_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);  // released by the end of the process
  instance_ = this;
  SetConsoleCtrlHandler(&StopSignals::consoleEvent, TRUE);
  std::future<HWND> window = sessionMade_.get_future();
  sessionWatcher_ = std::thread([this] { watchSessionEnd(sessionMade_); });
  sessionWindow_ = window.get();
}

StopSignals::~StopSignals() {
  shutDownDone();
  SetConsoleCtrlHandler(&StopSignals::consoleEvent, FALSE);
  instance_ = nullptr;
  // A handler that found this object before it was unhooked is let finish.
  while (inFlight_ > 0) Sleep(1);
  if (sessionWindow_ != nullptr) PostMessageW(sessionWindow_, WM_CLOSE, 0, 0);
  sessionWatcher_.join();
}

void StopSignals::shutDownDone() {
  if (shutDown_ != nullptr) SetEvent(shutDown_);
}

// Hands a signal from a thread of the system's to the object, if it is
// still there; false when it is gone.
bool StopSignals::deliverFromOutside(int signal) {
  ++inFlight_;
  StopSignals* const self = instance_;
  if (self != nullptr) self->deliver(signal);
  --inFlight_;
  return self != nullptr;
}

// Windows ends the process as soon as the handler of a console close or of
// the session's end returns: wait for the shutdown, but return before
// Windows' own limit of about 5 s.
void StopSignals::awaitShutDown() {
  if (shutDown_ != nullptr) WaitForSingleObject(shutDown_, 4000);
}

BOOL WINAPI StopSignals::consoleEvent(DWORD type) {
  if (!deliverFromOutside(type == CTRL_C_EVENT ? 2 : 15)) return FALSE;
  if (type == CTRL_CLOSE_EVENT) awaitShutDown();
  return TRUE;
}

// A console program that has loaded user32.dll (Qt does) hears of log-off
// and shut-down only as messages to a top-level window: a hidden one, on a
// thread of its own.
void StopSignals::watchSessionEnd(std::promise<HWND>& made) {
  WNDCLASSW kind{};
  kind.lpfnWndProc = &StopSignals::sessionMessage;
  kind.hInstance = GetModuleHandleW(nullptr);
  kind.lpszClassName = L"brevant-run session end";
  RegisterClassW(&kind);
  HWND window = CreateWindowExW(0, kind.lpszClassName, L"brevant-run", WS_OVERLAPPED, 0, 0, 0, 0,
                                nullptr, nullptr, kind.hInstance, nullptr);
  made.set_value(window);
  if (window == nullptr) return;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
}

LRESULT CALLBACK StopSignals::sessionMessage(HWND window, UINT message, WPARAM w, LPARAM l) {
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

StopSignals::StopSignals() {
  sigemptyset(&set_);
  for (const int s : signalsThat(SignalEnd::Stop)) sigaddset(&set_, s);
  pthread_sigmask(SIG_BLOCK, &set_, nullptr);
  // A shell starts background commands with SIGINT ignored, and an ignored
  // signal never reaches sigwait; here each of them is always STOP.
  for (const int s : signalsThat(SignalEnd::Stop)) std::signal(s, SIG_DFL);
  for (const int s : signalsThat(SignalEnd::Ignore)) std::signal(s, SIG_IGN);
  watcher_ = std::thread([this] { watch(); });
}

StopSignals::~StopSignals() {
  {
    std::lock_guard lock(mutex_);
    quitting_ = true;
  }
  pthread_kill(watcher_.native_handle(), SIGTERM);
  watcher_.join();
}

void StopSignals::shutDownDone() {}

void StopSignals::watch() {
  for (;;) {
    int signal = 0;
    if (sigwait(&set_, &signal) != 0) continue;
    {
      std::lock_guard lock(mutex_);
      if (quitting_) return;
    }
    deliver(signal);
  }
}

#endif

}  // namespace brevant::platform
