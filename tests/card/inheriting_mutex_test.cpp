// The card lock lends its holder the priority of a more urgent waiter. On
// one CPU, a holder of low real-time priority, a busy thread of middle
// priority and a waiter of high priority: only with inheritance does the
// holder run, so the waiter gets the lock while the busy thread still
// spins. Order only; the spin's bound is a guard, not a measure.

#include "card/inheriting_mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#ifdef __linux__
#include <pthread.h>
#include <sched.h>
#endif

namespace {

TEST(InheritingMutex, LocksLikeAMutex) {
  tamsel::InheritingMutex m;
#ifndef _WIN32
  EXPECT_TRUE(m.inheritsPriority());
#endif
  {
    std::lock_guard lock(m);
    bool other = true;
    std::thread([&] { other = m.try_lock(); }).join();
    EXPECT_FALSE(other);
  }
  ASSERT_TRUE(m.try_lock());
  m.unlock();
}

#ifdef __linux__
// Puts the calling thread on `cpu` at real-time priority `prio`.
bool runAt(int cpu, int prio) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  sched_param p{};
  p.sched_priority = prio;
  // The priority first: on the shared CPU a normal thread would wait.
  return pthread_setschedparam(pthread_self(), SCHED_FIFO, &p) == 0 &&
         pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

TEST(InheritingMutex, AHolderOfLowPriorityRunsForAnUrgentWaiter) {
  // The three share one CPU; this thread goes to another, where the busy
  // thread cannot keep it from starting the others.
  cpu_set_t allowed, mine;
  ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof allowed, &allowed), 0);
  if (CPU_COUNT(&allowed) < 2) GTEST_SKIP() << "needs two CPUs";
  int cpu = -1, other = -1;
  for (int c = 0; c < CPU_SETSIZE && other < 0; ++c)
    if (CPU_ISSET(c, &allowed)) (cpu < 0 ? cpu : other) = c;
  CPU_ZERO(&mine);
  CPU_SET(other, &mine);
  ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof mine, &mine), 0);
  struct Restore {
    cpu_set_t set;
    ~Restore() { pthread_setaffinity_np(pthread_self(), sizeof set, &set); }
  } restore{allowed};

  std::atomic<bool> refused{false};
  std::thread probe([&] { refused = !runAt(cpu, 1); });
  probe.join();
  if (refused) GTEST_SKIP() << "no right to real-time priorities here";

  tamsel::InheritingMutex m;
  std::atomic<bool> held{false}, busyStarted{false}, waiterGotIt{false}, busyGaveUp{false};
  std::atomic<bool> busyWhenLocked{false};

  std::thread low([&] {
    runAt(cpu, 1);
    std::lock_guard lock(m);
    held = true;
    // Work that needs the CPU, with the lock held: it ends only when the
    // busy thread lets this one run.
    while (!busyStarted) std::this_thread::yield();
    volatile unsigned long spin = 0;
    for (unsigned long i = 0; i < 20'000'000; ++i) spin = spin + i;
  });
  while (!held) std::this_thread::yield();

  std::thread busy([&] {
    runAt(cpu, 10);
    busyStarted = true;
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!waiterGotIt) {
      if (std::chrono::steady_clock::now() > guard) {
        busyGaveUp = true;
        break;
      }
    }
  });
  std::thread high([&] {
    // Spinning at the top would keep the busy thread from starting.
    while (!busyStarted) std::this_thread::yield();
    runAt(cpu, 20);
    std::lock_guard lock(m);
    busyWhenLocked = !busyGaveUp;
    waiterGotIt = true;
  });
  high.join();
  busy.join();
  low.join();
  EXPECT_TRUE(busyWhenLocked);
  EXPECT_FALSE(busyGaveUp);
}
#endif

}  // namespace
