// The test timer factory itself: other tests lean on what it reports.
#include "support/manual_timers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using testing_support::ManualTimerFactory;

// Drives timers by hand: a test makes a timer from the factory, starts it, and has the factory
// expire it by index instead of waiting for its interval. Indexes follow the order in which the
// timers were made, from 0. The handlers note generations or counts in locals, and the checks
// compare these with what the timer and the factory report.
TEST(ManualTimers, OneShotFiresOnceWithItsGenerationAndStops) {
  ManualTimerFactory f;
  std::vector<std::uint64_t> got;
  auto t = f.makeOneShot([&](std::uint64_t g) { got.push_back(g); });
  EXPECT_FALSE(f.fire(0));  // not started
  t->setInterval(500);
  t->start();
  ASSERT_EQ(f.running().size(), 1u);
  EXPECT_EQ(f.running()[0].interval, 500);
  const auto gen = t->generation();
  EXPECT_TRUE(f.fire(0));
  EXPECT_FALSE(f.info(0).running);
  EXPECT_EQ(t->generation(), gen);  // an expiry does not re-arm
  EXPECT_FALSE(f.fire(0));
  EXPECT_EQ(got, std::vector<std::uint64_t>{gen});
}

TEST(ManualTimers, CapturedExpiryCarriesTheOldGenerationAfterReArming) {
  ManualTimerFactory f;
  std::vector<std::uint64_t> got;
  auto t = f.makeOneShot([&](std::uint64_t g) { got.push_back(g); });
  t->start();
  auto late = f.capture(0);
  ASSERT_TRUE(late);
  // Starting again while running gives a new generation, but the expiry captured before keeps the
  // one it was armed with, so a handler can tell the two apart.
  t->start();
  EXPECT_NE(late->generation(), t->generation());
  EXPECT_TRUE(late->deliver());
  EXPECT_EQ(got, std::vector<std::uint64_t>{late->generation()});
  EXPECT_TRUE(f.info(0).running);  // the re-arming is still pending
}

TEST(ManualTimers, RepeatingKeepsRunningAndCountsRestarts) {
  ManualTimerFactory f;
  int ticks = 0;
  auto t = f.makeRepeating([&](std::uint64_t) { ++ticks; });
  t->setInterval(10);  // stopped: no restart
  t->start();
  EXPECT_TRUE(f.fire(0));
  EXPECT_TRUE(f.fire(0));
  t->setInterval(20);
  EXPECT_EQ(ticks, 2);
  auto i = f.info(0);
  EXPECT_TRUE(i.running);
  EXPECT_EQ(i.interval, 20);
  // Only setInterval(20) counts, as it came while the timer ran; setInterval(10) and start() add
  // nothing.
  EXPECT_EQ(i.restarts, 1);
  EXPECT_EQ(i.expiries, 2);
}

TEST(ManualTimers, NothingDeliveredAfterDestructionOrShutdown) {
  ManualTimerFactory f;
  int ticks = 0;
  auto a = f.makeOneShot([&](std::uint64_t) { ++ticks; });
  auto b = f.makeRepeating([&](std::uint64_t) { ++ticks; });
  a->start();
  b->start();
  auto fromA = f.capture(0);
  auto fromB = f.capture(1);
  a.reset();
  EXPECT_FALSE(fromA->deliver());
  f.shutdown();
  // Timer b is still found at index 1 after a, at index 0, was destroyed.
  EXPECT_FALSE(f.info(1).running);
  EXPECT_FALSE(fromB->deliver());
  b->start();
  EXPECT_FALSE(f.info(1).running);
  EXPECT_FALSE(f.fire(1));
  EXPECT_EQ(ticks, 0);
}

TEST(ManualTimers, FiresOnAnotherThread) {
  ManualTimerFactory f;
  std::atomic<bool> elsewhere{false};
  const auto self = std::this_thread::get_id();
  auto t = f.makeOneShot([&](std::uint64_t) { elsewhere = std::this_thread::get_id() != self; });
  t->start();
  std::thread th = f.fireOnThread(0);
  ASSERT_TRUE(th.joinable());
  th.join();
  EXPECT_TRUE(elsewhere);
  // The one-shot stopped when it fired, so the returned thread is empty.
  EXPECT_FALSE(f.fireOnThread(0).joinable());
}
