// A blink's edges follow the deadlines its step set, not the moments its
// handlers happened to wake: the virtual time of the manual timers shows
// the chain of deadlines while every expiry is handled late.

#include <gtest/gtest.h>

#include <vector>

#include "outputs_harness.h"

using brevant::Outputs;
using testing_support::OutputsHarness;

namespace {

struct Schedule {
  const char* name;
  int on, off;    // the step's times
  int armedAt;    // virtual ms of the step
  int lateBy[3];  // how late each wake-up is, by turns
};

void PrintTo(const Schedule& s, std::ostream* os) { *os << s.name; }

class BlinkSchedule : public ::testing::TestWithParam<Schedule> {};

TEST_P(BlinkSchedule, TheThousandthEdgeIsDueWhereTheStepPutIt) {
  const Schedule& s = GetParam();
  OutputsHarness h;
  h.timers.advance(s.armedAt);
  h.outputs.arm({brevant::kBlink, 4, s.on, s.off});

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

INSTANTIATE_TEST_SUITE_P(OutputActions, BlinkSchedule,
                         ::testing::Values(Schedule{"ShortestTimesWakingLate", 100, 100, 0, {1, 0, 2}},
                                           Schedule{"UnequalTimesLateByMostOfAPhase", 500, 250, 7000, {240, 3, 90}},
                                           Schedule{"LongTimesWakingOnTime", 99999, 100, 123, {0, 0, 0}}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(BlinkReArming, AStepStartsANewScheduleFromItsOwnMoment) {
  OutputsHarness h;
  h.outputs.arm({brevant::kBlink, 2, 100, 100});
  h.timers.advance(103);
  ASSERT_TRUE(h.fire(2, Outputs::onTimer));
  h.timers.advance(40);  // half way through the off phase
  h.outputs.arm({brevant::kBlink, 2, 300, 200});
  EXPECT_EQ(h.timer(2, Outputs::onTimer).deadlineMs, 143 + 300);
  h.timers.advance(305);
  ASSERT_TRUE(h.fire(2, Outputs::onTimer));
  EXPECT_EQ(h.timer(2, Outputs::offTimer).deadlineMs, 443 + 200);
}

// A wake-up later than a whole phase: the edges missed are skipped, and the
// blink goes on in the phase its schedule has at that moment, due where
// the schedule puts the next edge.
struct LateWakeUp {
  const char* name;
  int on, off, armedAt;
  bool offHandlerLate;  // else the on phase's handler is the late one
  long long wakeAt;     // virtual ms
  int phase;            // the schedule's phase at wakeAt
  long long due;        // its next edge
  std::vector<unsigned> board;
};

void PrintTo(const LateWakeUp& s, std::ostream* os) { *os << s.name; }

class BlinkLateWakeUp : public ::testing::TestWithParam<LateWakeUp> {};

TEST_P(BlinkLateWakeUp, GoesOnInTheScheduledPhaseAndKeepsTheRhythm) {
  const LateWakeUp& s = GetParam();
  OutputsHarness h;
  h.timers.advance(s.armedAt);
  h.outputs.arm({brevant::kBlink, 6, s.on, s.off});
  if (s.offHandlerLate) {
    h.timers.advance(s.on);
    ASSERT_TRUE(h.fire(6, Outputs::onTimer));
  }
  const auto lateRow = s.offHandlerLate ? Outputs::offTimer : Outputs::onTimer;
  h.timers.advance(s.wakeAt - h.timers.nowMs());
  ASSERT_TRUE(h.fire(6, lateRow));

  EXPECT_EQ(h.outputs.phase(6), s.phase);
  const bool on = s.phase == brevant::kBlinkOn;
  const auto row = on ? Outputs::onTimer : Outputs::offTimer;
  const auto other = on ? Outputs::offTimer : Outputs::onTimer;
  EXPECT_TRUE(h.timer(6, row).running);
  EXPECT_FALSE(h.timer(6, other).running);
  EXPECT_EQ(h.timer(6, row).deadlineMs, s.due);
  EXPECT_EQ(h.boardStates(), s.board);

  // On time from here: every later edge on the schedule, by turns.
  const long long cycleFromArming = (s.due - s.armedAt) % (s.on + s.off);
  ASSERT_EQ(cycleFromArming, on ? s.on : 0) << "due off the schedule";
  long long due = s.due;
  bool phaseOn = on;
  for (int edge = 0; edge < 4; ++edge) {
    h.timers.advance(due - h.timers.nowMs());
    ASSERT_TRUE(h.fire(6, phaseOn ? Outputs::onTimer : Outputs::offTimer)) << "edge " << edge;
    phaseOn = !phaseOn;
    due += phaseOn ? s.on : s.off;
    ASSERT_EQ(h.timer(6, phaseOn ? Outputs::onTimer : Outputs::offTimer).deadlineMs, due) << "edge " << edge;
    ASSERT_EQ(h.outputs.phase(6), phaseOn ? brevant::kBlinkOn : brevant::kBlinkOff);
  }
}

constexpr int kOn = brevant::kBlinkOn;
constexpr int kOff = brevant::kBlinkOff;

INSTANTIATE_TEST_SUITE_P(
    OutputActions, BlinkLateWakeUp,
    ::testing::Values(
        // 100/100 from 0: the on phase ends at 100; late by 1, 1.5, 2.5, 10 periods.
        LateWakeUp{"OnePeriodLateLandsOnAnOnEdge", 100, 100, 0, false, 200, kOn, 300, {0x20}},
        LateWakeUp{"OneAndAHalfPeriodsLate", 100, 100, 0, false, 250, kOn, 300, {0x20}},
        LateWakeUp{"TwoAndAHalfPeriodsLate", 100, 100, 0, false, 350, kOff, 400, {0x20, 0x00}},
        LateWakeUp{"TenPeriodsLateAndThenSome", 100, 100, 0, false, 1130, kOff, 1200, {0x20, 0x00}},
        // 300/100 from 50: the off phase ends at 450, a cycle is 400.
        LateWakeUp{"OffPhaseLateIntoTheNextOnPhase", 300, 100, 50, true, 550, kOn, 750, {0x20, 0x00, 0x20}},
        LateWakeUp{"OffPhaseLateIntoALaterOffPhase", 300, 100, 50, true, 1600, kOff, 1650, {0x20, 0x00}},
        LateWakeUp{"OffPhaseTenCyclesLate", 300, 100, 50, true, 4480, kOn, 4750, {0x20, 0x00, 0x20}}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
