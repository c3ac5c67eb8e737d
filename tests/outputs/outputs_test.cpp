#include "outputs/outputs.h"

#include <gtest/gtest.h>

#include <thread>

#include "card/card.h"
#include "outputs_harness.h"

using brevant::Outputs;
using testing_support::OutputsHarness;
using Trace = std::vector<std::string>;

namespace {
using namespace brevant;  // the step and phase codes

class OutputActions : public ::testing::Test {
 protected:
  OutputsHarness h;
  Outputs& out = h.outputs;
};
}  // namespace

TEST_F(OutputActions, BlinkSwitchesOnOffOnAndLeavesTheOthersAlone) {
  out.arm({kBlink, 3, 500, 250});
  EXPECT_EQ(h.trace(), (Trace{"light 3", "board 04"}));  // indicator first
  EXPECT_EQ(out.phase(3), brevant::kBlinkOn);
  EXPECT_TRUE(h.timer(3, Outputs::onTimer).running);
  EXPECT_EQ(h.timer(3, Outputs::onTimer).interval, 500);
  EXPECT_EQ(h.timer(3, Outputs::offTimer).interval, 250);
  EXPECT_EQ(h.timers.running().size(), 1u);

  ASSERT_TRUE(h.fire(3, Outputs::onTimer));
  EXPECT_EQ(out.phase(3), brevant::kBlinkOff);
  EXPECT_TRUE(h.timer(3, Outputs::offTimer).running);
  ASSERT_TRUE(h.fire(3, Outputs::offTimer));
  EXPECT_EQ(out.phase(3), brevant::kBlinkOn);
  EXPECT_TRUE(h.timer(3, Outputs::onTimer).running);

  // Off: the board first, then the indicator.
  EXPECT_EQ(h.trace(), (Trace{"light 3", "board 04", "board 00", "light 30", "light 3", "board 04"}));
  EXPECT_EQ(h.timers.running().size(), 1u);
  h.expectOutputReports();
  for (int n : {1, 2, 4, 5, 6, 7, 8}) EXPECT_EQ(out.phase(n), brevant::kSteady);
}

TEST_F(OutputActions, PulseSwitchesOnThenOffForGood) {
  out.arm({kPulse, 5, 1000, 0});
  EXPECT_EQ(out.phase(5), brevant::kPulseOn);
  EXPECT_EQ(h.timer(5, Outputs::pulseTimer).interval, 1000);
  ASSERT_TRUE(h.fire(5, Outputs::pulseTimer));
  EXPECT_EQ(out.phase(5), brevant::kSteady);
  EXPECT_TRUE(h.timers.running().empty());
  EXPECT_EQ(h.trace(), (Trace{"light 5", "board 10", "board 00", "light 50"}));
}

// A step takes over an output while an expiry of the earlier arming is on
// its way; that expiry must change nothing, also when the new step armed
// the same kind of phase (its timer then runs a fresh countdown).
struct Takeover {
  const char* name;
  int first;               // function of the earlier step
  int earlierExpiries;     // expiries of the earlier arming let through first
  Outputs::TimerRow held;  // the timer whose expiry is held back
  int second;              // function of the step that takes over
  unsigned board;          // digital outputs afterwards (output 2 = 0x02)
  int phase;
  int runningRow;  // -1: no timer of the output runs
};

void PrintTo(const Takeover& c, std::ostream* os) { *os << c.name; }

class TakeoverTest : public ::testing::TestWithParam<Takeover> {};

TEST_P(TakeoverTest, HeldBackExpiryOfTheEarlierArmingChangesNothing) {
  const Takeover& c = GetParam();
  OutputsHarness h;
  Outputs& out = h.outputs;
  out.arm({c.first, 2, 300, 200});
  for (int i = 0; i < c.earlierExpiries; ++i) ASSERT_TRUE(h.fire(2, i % 2 == 0 ? Outputs::onTimer : Outputs::offTimer));
  auto late = h.capture(2, c.held);
  ASSERT_TRUE(late);
  out.arm({c.second, 2, 400, 100});

  const auto settled = h.trace();
  const auto timersBefore = h.timers.all();
  EXPECT_EQ(h.boardStates().back(), c.board);
  EXPECT_EQ(out.phase(2), c.phase);

  ASSERT_TRUE(late->deliver());
  EXPECT_EQ(h.trace(), settled);
  EXPECT_EQ(out.phase(2), c.phase);
  const auto timersAfter = h.timers.all();
  for (std::size_t i = 0; i < timersAfter.size(); ++i) {
    EXPECT_EQ(timersAfter[i].running, timersBefore[i].running) << "timer " << i;
    EXPECT_EQ(timersAfter[i].generation, timersBefore[i].generation) << "timer " << i;
  }
  const auto running = h.timers.running();
  if (c.runningRow < 0) {
    EXPECT_TRUE(running.empty());
  } else {
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running[0].index, OutputsHarness::timerIndex(2, static_cast<Outputs::TimerRow>(c.runningRow)));
    EXPECT_EQ(running[0].interval, 400);  // the new step's time, counting afresh
  }
}

INSTANTIATE_TEST_SUITE_P(
    OutputActions, TakeoverTest,
    ::testing::Values(
        Takeover{"OnDuringBlinkOnPhase", kBlink, 0, Outputs::onTimer, kOn, 0x02, kSteady, -1},
        Takeover{"OnDuringBlinkOffPhase", kBlink, 1, Outputs::offTimer, kOn, 0x02, kSteady, -1},
        Takeover{"OffDuringPulse", kPulse, 0, Outputs::pulseTimer, kOff, 0x00, kSteady, -1},
        Takeover{"PulseDuringBlink", kBlink, 0, Outputs::onTimer, kPulse, 0x02, kPulseOn, Outputs::pulseTimer},
        Takeover{"PulseReArmedAsTheOldEnds", kPulse, 0, Outputs::pulseTimer, kPulse, 0x02, kPulseOn,
                 Outputs::pulseTimer},
        Takeover{"BlinkReArmedAsItsOnPhaseEnds", kBlink, 0, Outputs::onTimer, kBlink, 0x02, kBlinkOn, Outputs::onTimer},
        Takeover{"BlinkReArmedInItsSecondOnPhase", kBlink, 2, Outputs::onTimer, kBlink, 0x02, kBlinkOn,
                 Outputs::onTimer}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(OutputActions, ReArmedPulseThenEndsAfterItsOwnTime) {
  out.arm({kPulse, 5, 1000, 0});
  auto oldEnd = h.capture(5, Outputs::pulseTimer);
  out.arm({kPulse, 5, 1000, 0});
  ASSERT_TRUE(oldEnd->deliver());
  EXPECT_EQ(out.phase(5), brevant::kPulseOn);
  EXPECT_EQ(h.boardStates().back(), 0x10u);
  ASSERT_TRUE(h.fire(5, Outputs::pulseTimer));  // the new pulse's own end
  EXPECT_EQ(out.phase(5), brevant::kSteady);
  EXPECT_EQ(h.boardStates(), (std::vector<unsigned>{0x10, 0x10, 0x00}));
}

// Each handler must judge an expiry by its own timer's arming: after any
// earlier step, a new blink goes through whole cycles.
TEST(OutputCycles, ABlinkAfterAnyEarlierStepRunsWholeCycles) {
  for (int before : {kOn, kOff, kBlink, kPulse}) {
    SCOPED_TRACE(before);
    OutputsHarness h;
    h.outputs.arm({before, 2, 300, 200});
    h.outputs.arm({kBlink, 2, 400, 100});
    h.clearTrace();
    for (int cycle = 0; cycle < 2; ++cycle) {
      ASSERT_TRUE(h.fire(2, Outputs::onTimer));
      ASSERT_TRUE(h.fire(2, Outputs::offTimer));
    }
    EXPECT_EQ(h.boardStates(), (std::vector<unsigned>{0x00, 0x02, 0x00, 0x02}));
    EXPECT_EQ(h.outputs.phase(2), brevant::kBlinkOn);
  }
}

TEST_F(OutputActions, TwoBlinkingOutputsKeepEachOthersBits) {
  out.arm({kBlink, 1, 100, 100});
  out.arm({kBlink, 6, 300, 50});
  // Output 1 toggles three times while output 6 toggles once in between.
  ASSERT_TRUE(h.fire(1, Outputs::onTimer));
  ASSERT_TRUE(h.fire(6, Outputs::onTimer));
  ASSERT_TRUE(h.fire(1, Outputs::offTimer));
  ASSERT_TRUE(h.fire(1, Outputs::onTimer));
  ASSERT_TRUE(h.fire(6, Outputs::offTimer));
  EXPECT_EQ(h.boardStates(), (std::vector<unsigned>{0x01, 0x21, 0x20, 0x00, 0x01, 0x00, 0x20}));
}

TEST_F(OutputActions, TwoOutputsBlinkingOnTwoThreadsNeverLoseABit) {
  out.arm({kBlink, 1, 100, 100});
  out.arm({kBlink, 8, 100, 100});
  auto toggle = [&](int n) {
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(h.fire(n, i % 2 == 0 ? Outputs::onTimer : Outputs::offTimer));
  };
  std::thread a(toggle, 1), b(toggle, 8);
  a.join();
  b.join();
  // Both ended in their on phase: both bits set, in the record and on the board.
  EXPECT_EQ(out.phase(1), brevant::kBlinkOn);
  EXPECT_EQ(out.phase(8), brevant::kBlinkOn);
  EXPECT_EQ(h.card._card.digOuts, 0x81);
  EXPECT_EQ(h.boardStates().back(), 0x81u);
  EXPECT_EQ(h.boardStates().size(), 2u + 2 * 200u);
}

TEST_F(OutputActions, CloserClearsOneToEightInOrderAndLateExpiriesDoNothing) {
  out.arm({kBlink, 1, 100, 100});
  out.arm({kPulse, 2, 500, 0});
  out.arm({kOn, 3, 0, 0});
  out.arm({kBlink, 5, 100, 100});
  ASSERT_TRUE(h.fire(5, Outputs::onTimer));  // output 5 in its off phase
  out.arm({kPulse, 8, 500, 0});
  std::vector<testing_support::ManualExpiry> late;
  for (const auto& t : h.timers.running()) late.push_back(*h.timers.capture(t.index));
  ASSERT_EQ(late.size(), 4u);
  h.clearTrace();

  out.closer();
  EXPECT_EQ(h.trace(),
            (Trace{"board 86", "light 10", "board 84", "light 20", "board 80", "light 30", "board 80", "light 40",
                   "board 80", "light 50", "board 80", "light 60", "board 80", "light 70", "board 00", "light 80"}));
  for (const auto& e : late) EXPECT_TRUE(e.deliver());
  EXPECT_EQ(h.boardStates().size(), 8u);
  EXPECT_TRUE(h.timers.running().empty());
  for (int n = 1; n <= 8; ++n) EXPECT_EQ(out.phase(n), brevant::kSteady) << n;
}

TEST_F(OutputActions, NoReportAfterTheClosingReport) {
  out.arm({kBlink, 4, 100, 100});
  out.arm({kPulse, 6, 100, 0});
  h.card.closeCard();
  const auto atClose = h.boardStates();
  ASSERT_EQ(atClose.back(), 0x00u);

  h.fire(4, Outputs::onTimer);
  h.fire(4, Outputs::offTimer);
  h.fire(6, Outputs::pulseTimer);
  out.arm({kOn, 2, 0, 0});
  out.turnOutOn(7);
  out.closer();
  EXPECT_EQ(h.boardStates(), atClose);
  EXPECT_EQ(h.card._card.digOuts, 0);  // the record stays as the board was left
}

TEST_F(OutputActions, StepsForOutputsOutsideOneToEightAndUnknownFunctionsAreIgnored) {
  out.arm({kOn, 0, 0, 0});
  out.arm({kBlink, 9, 100, 100});
  out.arm({kPulse, -3, 100, 0});
  out.arm({0, 3, 100, 100});
  out.arm({5, 3, 100, 100});
  out.turnOutOn(0);
  out.turnOutOff(9);
  EXPECT_TRUE(h.trace().empty());
  EXPECT_TRUE(h.timers.running().empty());
  EXPECT_EQ(out.phase(0), brevant::kSteady);
  EXPECT_EQ(out.phase(9), brevant::kSteady);
}

TEST_F(OutputActions, SwitchingToTheSameStateStillReportsAndShows) {
  out.turnOutOn(4);
  out.turnOutOn(4);
  out.turnOutOff(4);
  out.turnOutOff(4);
  EXPECT_EQ(h.trace(),
            (Trace{"light 4", "board 08", "light 4", "board 08", "board 00", "light 40", "board 00", "light 40"}));
}

// A program with the inputs on a window but no output indicators: its
// edges switch the board without asking the UI thread for anything.
TEST(OutputsWithoutIndicators, SwitchWithoutAUiCall) {
  testing_support::CardFixture card;
  testing_support::ManualTimerFactory timers;
  brevant::platform::UiCall ui;
  std::atomic<int> posts{0};
  ui.attach([&posts](std::function<void()>) { ++posts; }, std::thread::id());  // a UI thread that never answers
  Outputs outputs(card, timers, ui, nullptr);
  outputs.arm({kOn, 2, 0, 0});
  outputs.arm({kBlink, 3, 100, 100});
  ASSERT_TRUE(timers.fire(OutputsHarness::timerIndex(3, Outputs::onTimer)));
  outputs.closer();
  EXPECT_EQ(posts.load(), 0);
  std::vector<unsigned> states;
  for (const auto& r : card.device.written()) states.push_back(r[2]);
  EXPECT_EQ(states, (std::vector<unsigned>{0x02, 0x06, 0x02, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
  ui.detach();
}
