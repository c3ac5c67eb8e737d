#include "platform/thread_priority.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#ifdef __linux__
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif
#endif

namespace brevant::platform {

#ifdef _WIN32

Priority raiseThreadPriority() {
  if (SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL)) return Priority::Raised;
  if (SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST)) return Priority::Raised;
  return Priority::Unchanged;
}

#else

Priority raiseThreadPriority() {
#ifdef __linux__
  // 1 ns: the kernel may otherwise defer our wake-ups by 50 us to batch them.
  ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
  sched_param param{};
  param.sched_priority = ::sched_get_priority_max(SCHED_FIFO);
  if (param.sched_priority >= 0 && ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param) == 0)
    return Priority::Realtime;
#ifdef __linux__
  // Without the right to real time, the lowest nice value the limits allow.
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  const int current = ::getpriority(PRIO_PROCESS, tid);
  for (int nice = -20; nice < current; ++nice) {
    if (::setpriority(PRIO_PROCESS, tid, nice) == 0) return Priority::Raised;
  }
#endif
  return Priority::Unchanged;
}

#endif

}  // namespace brevant::platform
