#include "mqtt/change_bell.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace brevant::mqtt {
namespace {

using namespace std::chrono_literals;
using Clock = ChangeBell::Clock;

// Far enough that a wait which ends by it has missed its ring.
constexpr auto kHang = 10s;

TEST(ChangeBell, RingsOnlyWhileTheSenderListens) {
  ChangeBell bell;
  EXPECT_FALSE(bell.ring());  // not listening yet: the sender is awake

  bell.listen();
  EXPECT_TRUE(bell.ring());
  EXPECT_FALSE(bell.ring());  // one wake-up per wait
  EXPECT_TRUE(bell.wait(Clock::now() + kHang));

  // Woken and gathering: changes wait for its next look.
  EXPECT_FALSE(bell.ring());
  bell.listen();
  EXPECT_FALSE(bell.wait(Clock::now() + 20ms));
  EXPECT_FALSE(bell.ring());  // a wait that timed out listens no more either
}

// A change made after the sender's look but before its wait began wakes
// that wait; so does one the sender must hear while it is awake.
TEST(ChangeBell, ARingBeforeTheWaitIsNotLost) {
  struct Case {
    const char* what;
    bool always;
  };
  for (const Case c : {Case{"a change", false}, Case{"an acknowledgement", true}}) {
    SCOPED_TRACE(c.what);
    ChangeBell bell;
    bell.listen();
    if (c.always) {
      bell.ringAlways();
    } else {
      ASSERT_TRUE(bell.ring());
    }
    EXPECT_TRUE(bell.wait(Clock::now() + kHang));
  }
}

// Dozing, the sender looks again by itself soon: a change costs its
// thread nothing, what it may not look for still wakes it.
TEST(ChangeBell, DozingItHearsOnlyWhatMustWakeIt) {
  ChangeBell bell;
  bell.listen(true);
  EXPECT_FALSE(bell.ring());
  EXPECT_FALSE(bell.wait(Clock::now() + 20ms));
  bell.listen(true);
  bell.ringAlways();
  EXPECT_TRUE(bell.wait(Clock::now() + kHang));
}

TEST(ChangeBell, WhatRangBeforeTheLookIsHeardByIt) {
  ChangeBell bell;
  bell.ringAlways();  // the sender is awake and will look
  bell.listen();
  EXPECT_FALSE(bell.wait(Clock::now() + 20ms));
}

TEST(ChangeBell, WakesASenderThatWaits) {
  ChangeBell bell;
  bell.listen();
  auto waited = std::async(std::launch::async, [&] {
    const auto until = Clock::now() + kHang;
    return bell.wait(until) && Clock::now() < until;  // woken, not timed out
  });
  std::this_thread::sleep_for(20ms);  // most likely asleep in its wait by now
  EXPECT_TRUE(bell.ring());
  ASSERT_EQ(waited.wait_for(kHang * 2), std::future_status::ready);
  EXPECT_TRUE(waited.get());
}

}  // namespace
}  // namespace brevant::mqtt
