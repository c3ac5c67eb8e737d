#include "platform/background_priority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#ifdef __linux__
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace brevant::platform {

void lowerThreadPriority() {
#ifdef SCHED_BATCH
  // A batch thread that wakes never preempts the one running on its CPU.
  sched_param param{};
  ::pthread_setschedparam(::pthread_self(), SCHED_BATCH, &param);
#endif
#ifdef __linux__
  // Nice values are per thread on Linux, and inherited by the threads it starts.
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  const int current = ::getpriority(PRIO_PROCESS, tid);
  if (current < 5) ::setpriority(PRIO_PROCESS, tid, 5);
#endif
}

}  // namespace brevant::platform
