// The wall clock's sleep to the next second, run after run: a stop ends one
// sleep, never the ones after it. Real seconds; each sleep bounded against
// a hang.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/clock.h"
#include "platform/ui_loop.h"

namespace {

using brevant::platform::StopRequest;
using testing_support::Watchdog;
using namespace std::chrono_literals;

// Sleeps once, not stopped, and says whether it woke in a later second.
bool sleptToALaterSecond(brevant::platform::Clock& clock, StopRequest& stop) {
  const auto before = clock.now().sinceEpoch;
  if (clock.sleepUntilNextSecond(stop)) return false;
  // A wake may come early; it must then be the only one before the boundary.
  if (std::chrono::floor<std::chrono::seconds>(clock.now().sinceEpoch) ==
      std::chrono::floor<std::chrono::seconds>(before)) {
    if (clock.sleepUntilNextSecond(stop)) return false;
  }
  return std::chrono::floor<std::chrono::seconds>(clock.now().sinceEpoch) >
         std::chrono::floor<std::chrono::seconds>(before);
}

TEST(WallClock, SleepsGoOnToEachSecondAfterAStopDuringOneAndAStopBeforeOne) {
  Watchdog dog(30, "WallClock.SleepsGoOnToEachSecondAfterAStop");
  auto clock = brevant::platform::makeWallClock();
  StopRequest stop;
  ASSERT_TRUE(sleptToALaterSecond(*clock, stop));
  ASSERT_TRUE(sleptToALaterSecond(*clock, stop));

  // Stopped while it sleeps.
  std::thread stopper([&] {
    std::this_thread::sleep_for(20ms);
    stop.request();
  });
  EXPECT_TRUE(clock->sleepUntilNextSecond(stop));
  stopper.join();
  stop.reset();
  EXPECT_TRUE(sleptToALaterSecond(*clock, stop));

  // Stopped before it sleeps.
  stop.request();
  EXPECT_TRUE(clock->sleepUntilNextSecond(stop));
  stop.reset();
  EXPECT_TRUE(sleptToALaterSecond(*clock, stop));
  EXPECT_TRUE(sleptToALaterSecond(*clock, stop));
}

// Across a second's boundary every reading's time of day keeps its distance
// to the count since the epoch (the UTC offset): a time of day kept from the
// second before would read a second behind.
TEST(WallClock, TimeOfDayGoesOnWithTheSecondsSinceTheEpoch) {
  Watchdog dog(30, "WallClock.TimeOfDayGoesOnWithTheSecondsSinceTheEpoch");
  auto clock = brevant::platform::makeWallClock();
  const auto offsetOf = [](const brevant::platform::ClockReading& r) {
    return (r.sinceEpoch - r.timeOfDay) % brevant::platform::kDay;
  };
  const auto first = clock->now();
  const auto offset = offsetOf(first);
  int boundaries = 0;
  for (auto last = first; boundaries < 2;) {
    const auto r = clock->now();
    ASSERT_EQ(offsetOf(r), offset) << "a reading " << (r.sinceEpoch - first.sinceEpoch).count() << " ticks on";
    if (r.wholeSecondsSinceEpoch() != last.wholeSecondsSinceEpoch()) ++boundaries;
    last = r;
  }
}

}  // namespace
