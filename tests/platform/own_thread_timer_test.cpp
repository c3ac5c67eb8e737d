// The repeating timer on a thread of its own keeps the whole timer contract
// although it does not go through Asio. Real, short intervals; order and
// state only, each wait bounded against a hang.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/timer.h"
#include "platform/ui_loop.h"

using brevant::platform::makeAsioTimerFactory;
using brevant::platform::Timer;
using brevant::platform::TimerClock;
using brevant::platform::TimerFactory;
using testing_support::Watchdog;
using namespace std::chrono_literals;

namespace {

// One timer on its own thread and what its handler saw.
struct OwnTimer {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::uint64_t> generations;
  std::vector<TimerClock::time_point> deadlines;  // deadline() as each handler saw it
  std::vector<TimerClock::time_point> ran;        // when each handler began
  std::function<void(int tick)> during = [](int) {};
  std::unique_ptr<Timer> timer;

  explicit OwnTimer(TimerFactory& factory) {
    timer = factory.makeRepeatingOnOwnThread([this](std::uint64_t g) {
      int tick;
      {
        std::lock_guard lock(mutex);
        ran.push_back(TimerClock::now());
        generations.push_back(g);
        tick = static_cast<int>(generations.size());
        deadlines.push_back(timer->deadline());
      }
      cv.notify_all();
      const auto act = during;  // a copy: the case may end while it runs
      act(tick);
    });
  }
  bool waitForTicks(std::size_t n) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, 10s, [&] { return generations.size() >= n; });
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return generations.size();
  }
};

struct Case {
  std::string name;
  std::function<void(TimerFactory&)> run;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// clang-format off
const Case kCases[] = {
  {"StopEndsTheTicksAndMovesTheGeneration", [](TimerFactory& f) {
    OwnTimer t(f);
    t.timer->setInterval(5);
    t.timer->start();
    const auto gen = t.timer->generation();
    ASSERT_TRUE(t.waitForTicks(2));
    t.timer->stop();
    EXPECT_NE(t.timer->generation(), gen);
    const auto ticks = t.count();
    std::this_thread::sleep_for(40ms);
    EXPECT_LE(t.count(), ticks + 1);  // at most one already under way
  }},
  {"AnIntervalNeverStartsAStoppedTimer", [](TimerFactory& f) {
    OwnTimer t(f);
    t.timer->setInterval(1);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(t.count(), 0u);
  }},
  {"ANewPeriodOnARunningTimerCountsFromNowWithTheSameGeneration", [](TimerFactory& f) {
    OwnTimer t(f);
    t.timer->setInterval(600000);
    t.timer->start();
    const auto gen = t.timer->generation();
    t.timer->setInterval(5);  // otherwise the first tick is ten minutes away
    ASSERT_TRUE(t.waitForTicks(2));
    EXPECT_EQ(t.timer->generation(), gen);
    EXPECT_EQ(t.generations[0], gen);
  }},
  {"StartFromKeepsTheGivenDeadlineAndRestartsAPastOne", [](TimerFactory& f) {
    OwnTimer t(f);
    t.timer->setInterval(30);
    const auto before = TimerClock::now();
    t.timer->startFrom(before - 1s);  // long past: counts afresh, not at once
    EXPECT_GE(t.timer->deadline(), before + 30ms);
    const auto base = TimerClock::now() + 10ms;
    t.timer->startFrom(base);
    EXPECT_EQ(t.timer->deadline(), base + 30ms);
    const auto gen = t.timer->generation();
    ASSERT_TRUE(t.waitForTicks(1));
    t.timer->stop();
    EXPECT_EQ(t.generations[0], gen);
    EXPECT_EQ(t.deadlines[0], base + 60ms);  // the next tick follows the last deadline
  }},
  {"AHandlerLateByTwoAndAHalfPeriodsSkipsWholeTicksAndKeepsTheSchedule", [](TimerFactory& f) {
    OwnTimer t(f);
    t.during = [](int tick) { if (tick == 1) std::this_thread::sleep_for(50ms); };
    t.timer->setInterval(20);
    const auto base = TimerClock::now();
    t.timer->startFrom(base);
    ASSERT_TRUE(t.waitForTicks(2));
    t.timer->stop();
    // The tick due at 40 comes when the first handler lets go, near 70; the
    // one after it stays on the schedule, skipping 60.
    const auto next = t.deadlines[1] - base;
    EXPECT_EQ(next % 20ms, 0ms);
    EXPECT_GE(next, 80ms);
  }},
  {"NoTickComesBeforeItsDeadlineAndAStartAfterAStopTicksAgain", [](TimerFactory& f) {
    OwnTimer t(f);
    t.timer->setInterval(20);
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE(round);
      std::this_thread::sleep_for(30ms);  // a tick under way at the stop has been counted
      const std::size_t i = t.count();
      const auto armed = TimerClock::now();
      t.timer->start();  // the second time, the thread sleeps with no deadline
      const auto first = t.timer->deadline();
      ASSERT_TRUE(t.waitForTicks(i + 2));
      t.timer->stop();
      std::lock_guard lock(t.mutex);
      EXPECT_GE(first, armed + 20ms);
      EXPECT_GE(t.ran[i], first);
      EXPECT_GE(t.ran[i + 1], t.deadlines[i]);
    }
  }},
  {"AHandlerThatThrowsLeavesItTicking", [](TimerFactory& f) {
    OwnTimer t(f);
    t.during = [](int) { throw std::runtime_error("handler"); };
    t.timer->setInterval(2);
    t.timer->start();
    EXPECT_TRUE(t.waitForTicks(3));
  }},
  {"DestroyingWaitsForAHandlerUnderWay", [](TimerFactory& f) {
    std::promise<void> entered;
    std::atomic<bool> finished{false};
    OwnTimer t(f);
    t.during = [&](int tick) {
      if (tick != 1) return;
      entered.set_value();
      std::this_thread::sleep_for(30ms);
      finished = true;
    };
    t.timer->setInterval(1);
    t.timer->start();
    ASSERT_EQ(entered.get_future().wait_for(10s), std::future_status::ready);
    t.timer.reset();
    EXPECT_TRUE(finished);
  }},
  {"ShutdownWaitsForAHandlerUnderWay", [](TimerFactory& f) {
    std::promise<void> entered;
    std::atomic<bool> finished{false};
    OwnTimer t(f);
    t.during = [&](int tick) {
      if (tick != 1) return;
      entered.set_value();
      std::this_thread::sleep_for(30ms);
      finished = true;
    };
    t.timer->setInterval(1);
    t.timer->start();
    ASSERT_EQ(entered.get_future().wait_for(10s), std::future_status::ready);
    f.shutdown();
    EXPECT_TRUE(finished);
  }},
  {"DestroyingFromInsideItsHandlerDoesNotWaitForItself", [](TimerFactory& f) {
    std::promise<void> done;
    OwnTimer t(f);
    t.during = [&](int tick) {
      if (tick != 1) return;
      t.timer.reset();
      done.set_value();
    };
    t.timer->setInterval(1);
    t.timer->start();
    ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
  }},
};
// clang-format on

class OwnThreadTimer : public testing::TestWithParam<Case> {};

TEST_P(OwnThreadTimer, KeepsTheTimerContract) {
  const std::string what = "OwnThreadTimer." + GetParam().name;
  Watchdog dog(30, what.c_str());
  auto factory = makeAsioTimerFactory(1);
  GetParam().run(*factory);
}

INSTANTIATE_TEST_SUITE_P(Cases, OwnThreadTimer, testing::ValuesIn(kCases),
                         [](const auto& param) { return param.param.name; });

}  // namespace
