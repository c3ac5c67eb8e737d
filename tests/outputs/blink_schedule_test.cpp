// A blink's edges follow the deadlines its step set, not the moments its
// handlers happened to wake: the virtual time of the manual timers shows
// the chain of deadlines while every expiry is handled late.

#include <gtest/gtest.h>

#include "outputs_harness.h"

using brevant::Outputs;
using testing_support::OutputsHarness;

namespace {

struct Schedule {
  const char* name;
  int on, off;         // the step's times
  int armedAt;         // virtual ms of the step
  int lateBy[3];       // how late each wake-up is, by turns
};

void PrintTo(const Schedule& s, std::ostream* os) { *os << s.name; }

class BlinkSchedule : public ::testing::TestWithParam<Schedule> {};

TEST_P(BlinkSchedule, TheThousandthEdgeIsDueWhereTheStepPutIt) {
  const Schedule& s = GetParam();
  OutputsHarness h;
  h.timers.advance(s.armedAt);
  h.outputs.arm(4, brevant::kBlink, s.on, s.off);

  long long ideal = s.armedAt;
  for (int edge = 0; edge < 1000; ++edge) {
    const bool onPhase = edge % 2 == 0;
    const auto row = onPhase ? Outputs::onTimer : Outputs::offTimer;
    ideal += onPhase ? s.on : s.off;
    ASSERT_EQ(h.timer(4, row).deadlineMs, ideal) << "edge " << edge;
    // The handler wakes late; the next phase is still due from this deadline.
    h.timers.advance(ideal - h.timers.nowMs() + s.lateBy[edge % 3]);
    ASSERT_TRUE(h.fire(4, row)) << "edge " << edge;
    ASSERT_EQ(h.outputs.phase(4), onPhase ? brevant::kBlinkOff : brevant::kBlinkOn);
  }
  EXPECT_EQ(h.timer(4, Outputs::onTimer).deadlineMs, ideal + s.on);
  // Every edge still reached the board, on and off by turns.
  const auto states = h.boardStates();
  ASSERT_EQ(states.size(), 1001u);
  for (std::size_t i = 0; i < states.size(); ++i) ASSERT_EQ(states[i], i % 2 == 0 ? 0x08u : 0x00u);
}

INSTANTIATE_TEST_SUITE_P(
    OutputActions, BlinkSchedule,
    ::testing::Values(Schedule{"ShortestTimesWakingLate", 100, 100, 0, {1, 0, 2}},
                      Schedule{"UnequalTimesLateByMostOfAPhase", 500, 250, 7000, {240, 3, 90}},
                      Schedule{"LongTimesWakingOnTime", 99999, 100, 123, {0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BlinkReArming, AStepStartsANewScheduleFromItsOwnMoment) {
  OutputsHarness h;
  h.outputs.arm(2, brevant::kBlink, 100, 100);
  h.timers.advance(103);
  ASSERT_TRUE(h.fire(2, Outputs::onTimer));
  h.timers.advance(40);  // half way through the off phase
  h.outputs.arm(2, brevant::kBlink, 300, 200);
  EXPECT_EQ(h.timer(2, Outputs::onTimer).deadlineMs, 143 + 300);
  h.timers.advance(305);
  ASSERT_TRUE(h.fire(2, Outputs::onTimer));
  EXPECT_EQ(h.timer(2, Outputs::offTimer).deadlineMs, 443 + 200);
}

TEST(BlinkReArming, AWakeUpLaterThanTheNextPhaseRestartsFromNow) {
  OutputsHarness h;
  h.outputs.arm(6, brevant::kBlink, 100, 100);
  // The off phase's deadline (200) is already past: the off phase lasts
  // its whole time from now instead of being skipped.
  h.timers.advance(250);
  ASSERT_TRUE(h.fire(6, Outputs::onTimer));
  EXPECT_EQ(h.timer(6, Outputs::offTimer).deadlineMs, 350);
  EXPECT_EQ(h.outputs.phase(6), brevant::kBlinkOff);
  h.timers.advance(101);
  ASSERT_TRUE(h.fire(6, Outputs::offTimer));
  EXPECT_EQ(h.timer(6, Outputs::onTimer).deadlineMs, 450);
}

}  // namespace
