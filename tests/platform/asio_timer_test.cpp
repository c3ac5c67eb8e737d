// The Asio timers with real, short intervals. Order and state only: a
// wait that would be a hang is bounded, never measured.
#include "platform/timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

#include "platform/ui_loop.h"

using brevant::platform::makeAsioTimerFactory;
using brevant::platform::Timer;
using testing_support::Watchdog;
using namespace std::chrono_literals;

namespace {

// Expiries seen by one handler.
struct Seen {
  // Guards both vectors, which timer threads fill while the test thread waits. The tests index the
  // vectors without it only after factory->shutdown() has returned, when no handler is left to add
  // to them.
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::uint64_t> generations;
  std::vector<std::thread::id> threads;

  brevant::platform::TimerHandler handler() {
    // Captures this, so a Seen must outlive its timer. The tests declare the Seen first, which
    // destroys the timer before it.
    return [this](std::uint64_t g) {
      {
        std::lock_guard lock(mutex);
        generations.push_back(g);
        threads.push_back(std::this_thread::get_id());
      }
      cv.notify_all();
    };
  }
  bool waitForExpiries(std::size_t n) {
    std::unique_lock lock(mutex);
    // Expiries recorded before the call count too, so none is missed. It asks for at least n
    // because a repeating timer may tick again before the waiter wakes, and it returns false if
    // the 10 s run out.
    return cv.wait_for(lock, 10s, [&] { return generations.size() >= n; });
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return generations.size();
  }
};

}  // namespace

// A one-shot timer whose handler, once under way, holds until release():
// for what must wait for a handler under way.
struct HeldHandler {
  // Each promise can be set only once, and a second set_value() would throw, so the timer is a
  // one-shot that is started once.
  std::promise<void> entered, released;
  // Initialised from released, so it has to stay declared after it.
  std::shared_future<void> release = released.get_future().share();
  std::atomic<bool> finished{false};
  // Declared last and so destroyed first, while the promises its handler uses still exist.
  std::unique_ptr<Timer> timer;

  explicit HeldHandler(brevant::platform::TimerFactory& factory) {
    timer = factory.makeOneShot([this](std::uint64_t) {
      entered.set_value();
      release.wait();
      finished = true;
    });
    timer->setInterval(1);
    timer->start();
  }
  // Call it once per object: a second get_future() on the same promise throws.
  bool underWay() { return entered.get_future().wait_for(10s) == std::future_status::ready; }
  // Some room first for a caller that would not wait.
  void releaseLater() {
    // A shutdown or destruction that did not wait would return during this sleep, read finished as
    // false and fail its test.
    std::this_thread::sleep_for(30ms);
    released.set_value();
  }
};

TEST(AsioTimer, OneShotExpiresOnceOnAPoolThreadWithItsGeneration) {
  Watchdog dog(30, "AsioTimer.OneShot");
  auto factory = makeAsioTimerFactory();
  Seen seen;
  auto t = factory->makeOneShot(seen.handler());
  t->setInterval(1);
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(seen.count(), 0u);  // made stopped, and an interval never starts it
  t->setInterval(20);
  t->start();
  const auto gen = t->generation();
  ASSERT_TRUE(seen.waitForExpiries(1));
  // Shutting down before counting makes "exactly one" final: no later expiry can slip in between
  // the checks.
  factory->shutdown();
  ASSERT_EQ(seen.count(), 1u);
  EXPECT_EQ(seen.generations[0], gen);
  EXPECT_EQ(t->generation(), gen);  // the expiry did not move it
  EXPECT_NE(seen.threads[0], std::this_thread::get_id());
}

TEST(AsioTimer, StartingAgainReplacesTheCountdownAndStopCancelsIt) {
  Watchdog dog(30, "AsioTimer.Restart");
  auto factory = makeAsioTimerFactory();
  Seen restarted, stopped, marker;
  auto a = factory->makeOneShot(restarted.handler());
  auto b = factory->makeOneShot(stopped.handler());
  // The marker stands in for a fixed sleep: once its 60 ms are over, the 20 ms countdowns have had
  // their chance to expire.
  auto m = factory->makeOneShot(marker.handler());
  for (auto* t : {a.get(), b.get()}) t->setInterval(20);
  a->start();
  const auto first = a->generation();
  a->start();
  b->start();
  b->stop();
  m->setInterval(60);  // later than both would have been
  m->start();
  ASSERT_TRUE(marker.waitForExpiries(1));
  factory->shutdown();
  ASSERT_EQ(restarted.count(), 1u);
  // Each start() takes a new generation, so this shows that the one expiry came from the second
  // countdown and not from the replaced one.
  EXPECT_NE(restarted.generations[0], first);
  EXPECT_EQ(restarted.generations[0], a->generation());
  EXPECT_EQ(stopped.count(), 0u);
}

TEST(AsioTimer, RepeatingTicksWithOneGenerationAndANewPeriodRestartsIt) {
  Watchdog dog(30, "AsioTimer.Repeating");
  auto factory = makeAsioTimerFactory();
  Seen seen;
  auto t = factory->makeRepeating(seen.handler());
  t->setInterval(5);
  t->start();
  const auto gen = t->generation();
  ASSERT_TRUE(seen.waitForExpiries(3));
  factory->shutdown();
  // Taken after shutdown, as more than the three awaited ticks may have come by then.
  const auto ticks = seen.count();
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(seen.count(), ticks);  // nothing after shutdown
  for (auto g : seen.generations) EXPECT_EQ(g, gen);
  t->start();
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(seen.count(), ticks);  // stays stopped after shutdown
}

TEST(AsioTimer, NewPeriodOnARunningRepeatingTimerCountsFromNow) {
  Watchdog dog(30, "AsioTimer.NewPeriod");
  auto factory = makeAsioTimerFactory();
  Seen seen;
  auto t = factory->makeRepeating(seen.handler());
  t->setInterval(600000);
  t->start();
  const auto gen = t->generation();
  t->setInterval(10);  // without the restart the first tick is ten minutes away
  ASSERT_TRUE(seen.waitForExpiries(2));
  // Unlike start(), a new interval on a running timer keeps the generation, so ticks before and
  // after the change carry the same number.
  EXPECT_EQ(t->generation(), gen);
  EXPECT_EQ(t->interval(), 10);
}

TEST(AsioTimer, ShutdownWaitsForHandlersUnderWay) {
  Watchdog dog(30, "AsioTimer.ShutdownWaits");
  auto factory = makeAsioTimerFactory();
  HeldHandler held(*factory);
  ASSERT_TRUE(held.underWay());
  std::atomic<bool> finishedWhenShutdownReturned{false};
  // Needs a thread of its own: shutdown() blocks until the handler ends, and the handler ends only
  // once this thread releases it.
  std::thread closing([&] {
    factory->shutdown();
    // Copied the moment shutdown() returns. Reading held.finished after the join could see a
    // handler that ended later and hide a missing wait.
    finishedWhenShutdownReturned = held.finished.load();
  });
  held.releaseLater();
  closing.join();
  EXPECT_TRUE(finishedWhenShutdownReturned);
  Seen afterShutdown;
  auto late = factory->makeOneShot(afterShutdown.handler());
  late->setInterval(1);
  late->start();
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(afterShutdown.count(), 0u);
}

TEST(AsioTimer, DestroyingATimerWaitsForItsHandlerButNotFromInsideIt) {
  Watchdog dog(30, "AsioTimer.Destroy");
  auto factory = makeAsioTimerFactory();
  // From inside its own handler: must not wait for itself.
  std::promise<void> selfDone;
  std::unique_ptr<Timer> self;
  // Captured by reference because self is still empty when the lambda is made; it is assigned
  // before start(), so the handler finds the timer there.
  self = factory->makeOneShot([&](std::uint64_t) {
    self.reset();
    // Runs after the timer is gone, so the handler's closure has to outlive the Timer object that
    // was given it.
    selfDone.set_value();
  });
  self->setInterval(1);
  self->start();
  ASSERT_EQ(selfDone.get_future().wait_for(10s), std::future_status::ready);

  // From another thread while the handler runs: returns after it.
  HeldHandler held(*factory);
  ASSERT_TRUE(held.underWay());
  std::atomic<bool> finishedWhenDestroyed{false};
  std::thread destroyer([&] {
    held.timer.reset();
    finishedWhenDestroyed = held.finished.load();
  });
  held.releaseLater();
  destroyer.join();
  EXPECT_TRUE(finishedWhenDestroyed);
}

TEST(AsioTimer, RepeatingOnItsOwnThreadTicksWhileThePoolIsHeldAndStopsAtShutdown) {
  Watchdog dog(30, "AsioTimer.OwnThread");
  // With a single pool thread, held by the handler below, ticks can arrive only if the repeating
  // timer really has a thread of its own.
  auto factory = makeAsioTimerFactory(1);
  HeldHandler held(*factory);  // the pool's one thread, busy
  ASSERT_TRUE(held.underWay());
  Seen seen;
  auto t = factory->makeRepeatingOnOwnThread(seen.handler());
  t->setInterval(5);
  t->start();
  const auto gen = t->generation();
  ASSERT_TRUE(seen.waitForExpiries(3));
  // Must come before shutdown(), which waits for the held handler and would otherwise never
  // return.
  held.released.set_value();
  factory->shutdown();
  const auto ticks = seen.count();
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(seen.count(), ticks);  // nothing after shutdown
  // Both vectors grow together under one lock, so the same index is valid in each.
  for (std::size_t i = 0; i < ticks; ++i) {
    EXPECT_EQ(seen.generations[i], gen);
    EXPECT_EQ(seen.threads[i], seen.threads[0]);  // always the one thread
  }
  EXPECT_NE(seen.threads[0], std::this_thread::get_id());
  // Started again after the shutdown, neither ticks.
  std::atomic<int> lateTicks = 0;
  t->start();
  auto late = factory->makeRepeatingOnOwnThread([&](std::uint64_t) { ++lateTicks; });
  late->setInterval(1);
  late->start();
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(seen.count(), ticks);
  EXPECT_EQ(lateTicks.load(), 0);
}

TEST(AsioTimer, AHandlerThatThrowsLeavesThePoolWorking) {
  Watchdog dog(30, "AsioTimer.Throws");
  // One thread only: if the exception ended it, nothing would be left to run the good timer, which
  // is due at 20 ms, after the bad one at 1 ms.
  auto factory = makeAsioTimerFactory(1);
  auto bad = factory->makeOneShot([](std::uint64_t) { throw std::runtime_error("handler"); });
  Seen seen;
  auto good = factory->makeOneShot(seen.handler());
  bad->setInterval(1);
  good->setInterval(20);
  bad->start();
  good->start();
  EXPECT_TRUE(seen.waitForExpiries(1));
}

TEST(AsioTimer, StartFromCountsFromTheGivenDeadlineAndRestartsAPastOne) {
  Watchdog dog(30, "AsioTimer.StartFrom");
  using Clock = brevant::platform::TimerClock;
  auto factory = makeAsioTimerFactory();
  Seen chained, restarted;
  auto a = factory->makeOneShot(chained.handler());
  auto b = factory->makeOneShot(restarted.handler());
  a->setInterval(30);
  b->setInterval(30);
  EXPECT_EQ(a->deadline(), Clock::time_point{});  // never started

  // A base 10 ms ahead puts the deadline about 40 ms from now, where a plain start() would give
  // about 30, so the exact comparison tells the two apart.
  const auto base = Clock::now() + 10ms;
  a->startFrom(base);
  EXPECT_EQ(a->deadline(), base + 30ms);  // exactly, whatever the wake-up costs
  const auto gen = a->generation();

  const auto before = Clock::now();
  // Counted from the given base, the deadline would be 970 ms before "before". Since "before" is
  // read ahead of the call, a fresh count can only end at before + 30 ms or later.
  b->startFrom(before - 1s);  // long past: counts afresh, not at once
  EXPECT_GE(b->deadline(), before + 30ms);

  ASSERT_TRUE(chained.waitForExpiries(1));
  ASSERT_TRUE(restarted.waitForExpiries(1));
  factory->shutdown();
  EXPECT_EQ(chained.generations[0], gen);
  EXPECT_EQ(a->deadline(), base + 30ms);  // an expiry leaves it
}
