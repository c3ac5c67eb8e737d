#include "platform/crash_guard.h"

#include <atomic>
#include <csignal>

#include "platform/signal_safe_sleep.h"
#include "platform/stop_signals.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>

#include <cerrno>
#endif

namespace brevant::platform {
namespace {

std::atomic<LastAct> lastAct_ = nullptr;
// 0 before, 1 while a thread runs the last act, 2 after it.
std::atomic<int> phase_ = 0;

// The first crashing thread runs the act; another that crashes meanwhile
// waits a little for it rather than ending the process half-way.
void runLastActOnce() noexcept {
  int expected = 0;
  if (phase_.compare_exchange_strong(expected, 1)) {
    if (const LastAct act = lastAct_.load()) act();
    phase_ = 2;
    return;
  }
  for (int waited = 0; waited < 500 && phase_ != 2; ++waited) sleepOneMillisecond();
}

#ifdef _WIN32

LONG WINAPI onUnhandledException(EXCEPTION_POINTERS*) {
  runLastActOnce();
  return EXCEPTION_CONTINUE_SEARCH;  // Windows' own report and end follow
}

void onAbort(int signal) {
  runLastActOnce();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

#else

void onCrash(int signal) {
  const int savedErrno = errno;
  runLastActOnce();
  // Back to the default: raised again, and for a fault also on returning to
  // the faulting instruction, the signal ends the process as it would have.
  std::signal(signal, SIG_DFL);
  ::raise(signal);
  errno = savedErrno;
}

// Large enough for the last act; SIGSTKSZ is no constant on newer C libraries.
alignas(16) char alternateStack[64 * 1024];

#endif

}  // namespace

void guardAgainstCrashes(LastAct lastAct) {
  lastAct_ = lastAct;
#ifdef _WIN32
  SetUnhandledExceptionFilter(&onUnhandledException);
  std::signal(SIGABRT, &onAbort);
#else
  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  ::sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_handler = &onCrash;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_ONSTACK;
  for (const int s : signalsThat(SignalEnd::Crash)) ::sigaction(s, &action, nullptr);
#endif
}

}  // namespace brevant::platform
