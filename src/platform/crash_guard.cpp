#include "platform/crash_guard.h"

#include <atomic>
#include <csignal>

#include "platform/signal_safe_sleep.h"
#include "platform/stop_signals.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>

#include <sys/mman.h>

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
constexpr std::size_t kAlternateStackSize = 64 * 1024;
alignas(16) char mainAlternateStack[kAlternateStackSize];

bool useAlternateStack(void* at) noexcept {
  stack_t stack{};
  stack.ss_sp = at;
  stack.ss_size = kAlternateStackSize;
  return ::sigaltstack(&stack, nullptr) == 0;
}

// A thread's own alternate stack, given back when the thread ends; the
// handler must no longer find it then.
struct ThreadAlternateStack {
  void* memory = MAP_FAILED;
  ThreadAlternateStack() noexcept {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;  // has one
    memory = ::mmap(nullptr, kAlternateStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory != MAP_FAILED && !useAlternateStack(memory)) {
      ::munmap(memory, kAlternateStackSize);
      memory = MAP_FAILED;
    }
  }
  ~ThreadAlternateStack() {
    if (memory == MAP_FAILED) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    ::munmap(memory, kAlternateStackSize);
  }
  ThreadAlternateStack(const ThreadAlternateStack&) = delete;
  ThreadAlternateStack& operator=(const ThreadAlternateStack&) = delete;
};

#endif

}  // namespace

void guardAgainstCrashes(LastAct lastAct) {
  lastAct_ = lastAct;
#ifdef _WIN32
  SetUnhandledExceptionFilter(&onUnhandledException);
  std::signal(SIGABRT, &onAbort);
#else
  useAlternateStack(mainAlternateStack);
  struct sigaction action {};
  action.sa_handler = &onCrash;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_ONSTACK;
  for (const int s : signalsThat(SignalEnd::Crash)) ::sigaction(s, &action, nullptr);
#endif
}

void guardThisThread() noexcept {
#ifndef _WIN32
  thread_local const ThreadAlternateStack stack;
  (void)stack;
#endif
}

}  // namespace brevant::platform
