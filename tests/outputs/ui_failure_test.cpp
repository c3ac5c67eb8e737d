// The indicator is best effort: whatever happens to the UI call, the
// board is switched.
#include <gtest/gtest.h>

#include <thread>

#include "outputs_harness.h"

using testing_support::HeldUi;
using testing_support::OutputsHarness;
using testing_support::Watchdog;

TEST(OutputsWithoutUi, NoWindowYet) {
  OutputsHarness h(false);
  h.outputs.turnOutOn(2);
  h.outputs.turnOutOff(2);
  EXPECT_EQ(h.trace(), (std::vector<std::string>{"board 02", "board 00"}));
}

TEST(OutputsWithoutUi, IndicatorThatThrows) {
  OutputsHarness h;
  h.lightsThrow = true;
  h.outputs.arm({brevant::kPulse, 2, 100, 0});
  h.timers.fire(OutputsHarness::timerIndex(2, brevant::Outputs::pulseTimer));
  EXPECT_EQ(h.boardStates(), (std::vector<unsigned>{0x02, 0x00}));
  EXPECT_EQ(h.outputs.phase(2), brevant::kSteady);
}

TEST(OutputsWithoutUi, WindowGoesAwayWhileTheIndicatorWaits) {
  Watchdog dog(20, "OutputsWithoutUi.WindowGoesAway");
  OutputsHarness h(false);
  HeldUi held;
  held.attach(h.ui);
  std::thread step([&] { h.outputs.arm({brevant::kBlink, 7, 100, 100}); });
  held.waitForPosted(1);  // waiting for the indicator, holding output 7's lock
  EXPECT_TRUE(h.boardStates().empty());
  h.ui.detach();
  step.join();
  EXPECT_EQ(h.boardStates(), (std::vector<unsigned>{0x40}));
  EXPECT_EQ(h.outputs.phase(7), brevant::kBlinkOn);
  held.runAll();       // the late indicator work does nothing
  h.outputs.closer();  // the UI is gone: still eight reports
  EXPECT_EQ(h.boardStates(), (std::vector<unsigned>{0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x00, 0x00}));
}

// The window stalls past the call's bound while an output goes on and off
// and another goes on: once it answers, each light shows its output's newest
// state, through one catch-up however many changes it missed.
TEST(OutputsWithoutUi, AStalledWindowShowsEachLightAsItNowStandsOnceItAnswers) {
  Watchdog dog(20, "OutputsWithoutUi.StalledWindow");
  OutputsHarness h(false);
  HeldUi held;
  held.attach(h.ui);
  std::thread([&] {
    h.outputs.turnOutOn(3);  // waits out the bound
    h.outputs.turnOutOff(3);
    h.outputs.turnOutOn(5);
  }).join();
  EXPECT_EQ(h.boardStates(), (std::vector<unsigned>{0x04, 0x00, 0x10}));
  EXPECT_EQ(held.posted(), 2u);  // the abandoned call, one catch-up
  held.runAll();
  EXPECT_EQ(h.trace(), (std::vector<std::string>{"board 04", "board 00", "board 10", "light 30", "light 5"}));
}
