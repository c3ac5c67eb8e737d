// Each run state's controls against what the sequencer accepts in that
// state: a button is enabled exactly where pressing it does something.
#include "sequence/run_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "platform/event_queue.h"
#include "sequence/run_loop.h"
#include "support/test_clock.h"

namespace {

using brevant::RunControls;
using brevant::RunMode;
using brevant::RunState;
using brevant::Sequencer;
using brevant::StepTable;
using testing_support::at;
using testing_support::TestClock;

constexpr RunState kStates[] = {RunState::NoFile, RunState::Loaded, RunState::RunningByClock, RunState::RunningByTimer,
                                RunState::Stopping};

std::string nameOf(RunState s) {
  switch (s) {
    case RunState::NoFile:
      return "NoFile";
    case RunState::Loaded:
      return "Loaded";
    case RunState::RunningByClock:
      return "RunningByClock";
    case RunState::RunningByTimer:
      return "RunningByTimer";
    case RunState::Stopping:
      return "Stopping";
  }
  return "?";
}

// A step an hour away: a run started here stays under way.
StepTable laterStep() {
  StepTable t;
  t.append(at(0, 11, 0, 0), {brevant::kOn, 1, 0, 0});
  return t;
}

// A sequencer brought into a state the way the window brings it there.
// Posted work is never run, so a stop stays at "Stopping...".
class ControlsTest : public ::testing::TestWithParam<RunState> {
 protected:
  ControlsTest() : clock(at(0, 10, 0, 0)) {
    clock.blockSleeps();
    brevant::RunBindings b;
    b.arm = [](const brevant::Action&) {};
    b.closer = [] {};
    b.post = [this](std::function<void()> fn) { ui.post(std::move(fn)); };
    s = std::make_unique<Sequencer>(clock, std::move(b), brevant::RunObserver{});
  }

  void SetUp() override {
    const RunState state = GetParam();
    if (state != RunState::NoFile) s->setFileLoaded(true);
    if (brevant::isRunning(state)) {
      ASSERT_TRUE(s->start(laterStep(), state == RunState::RunningByTimer ? RunMode::ByTimer : RunMode::ByClock));
      ASSERT_TRUE(clock.waitUntilBlocked());
    }
    if (state == RunState::Stopping) s->stop();
    ASSERT_EQ(s->state(), state);
  }

  RunControls controls() const { return brevant::controlsFor(GetParam()); }

  TestClock clock;
  brevant::platform::EventQueue ui;
  std::unique_ptr<Sequencer> s;
};

TEST_P(ControlsTest, RunButtonsEnabledExactlyWhereARunStarts) {
  const bool enabled = controls().runButtons;
  EXPECT_EQ(s->start(laterStep(), RunMode::ByTimer), enabled);
  if (!enabled) {
    EXPECT_EQ(s->state(), GetParam()) << "a refused run changes nothing";
  }
}

TEST_P(ControlsTest, StopEnabledExactlyWhereAStopIsHeard) {
  const RunControls c = controls();
  s->stop();
  EXPECT_EQ(s->state() != GetParam(), c.stop);
  EXPECT_FALSE(c.stop && c.runButtons) << "run and stop are never offered together";
}

TEST_P(ControlsTest, OpenAndTestButtonsEnabledExactlyWhereNoRunHoldsTheOutputs) {
  const RunControls c = controls();
  // A load's outcome: a file where there was none, or a failed load of
  // another; while a run is under way the state takes neither.
  s->setFileLoaded(GetParam() != RunState::Loaded);
  EXPECT_EQ(s->state() != GetParam(), c.pickFile);
  EXPECT_EQ(c.testButtons, !brevant::isRunning(GetParam())) << "the manual test never fights a run";
}

INSTANTIATE_TEST_SUITE_P(EveryState, ControlsTest, ::testing::ValuesIn(kStates),
                         [](const auto& row) { return nameOf(row.param); });

TEST(RunState, EachStateTellsItselfApartAndLegibly) {
  std::set<std::string> texts;
  for (const RunState state : kStates) {
    const brevant::Status status = brevant::controlsFor(state).status;
    SCOPED_TRACE(nameOf(state));
    EXPECT_FALSE(status.text.empty());
    EXPECT_NE(status.fore, status.back);
    texts.insert(status.text);
  }
  EXPECT_EQ(texts.size(), std::size(kStates));
  EXPECT_EQ(brevant::controlsFor(RunState::Loaded).status, brevant::readyStatus());
}

TEST(RunState, HeartbeatAndStepsText) {
  EXPECT_EQ(brevant::heartbeatColour(false), brevant::colours::Lime);
  EXPECT_EQ(brevant::heartbeatColour(true), brevant::colours::LimeGreen);
  EXPECT_EQ(brevant::stepsDoneText(0), "Steps Done: 0");
  EXPECT_EQ(brevant::stepsDoneText(86401), "Steps Done: 86401");
}

}  // namespace
