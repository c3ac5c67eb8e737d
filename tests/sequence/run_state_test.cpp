#include "sequence/run_state.h"

#include <gtest/gtest.h>

namespace {

using brevant::RunState;
namespace colours = brevant::colours;

struct StateRow {
  RunState state;
  bool pickFile, runButtons, stop, testButtons;
  brevant::Status status;
  bool running;
};

const StateRow kRows[] = {
    {RunState::NoFile, true, false, false, true, {"OPEN A PROGRAM FILE", colours::Yellow, colours::Black}, false},
    {RunState::Loaded, true, true, false, true, {"Ready", colours::DarkBlue, colours::White}, false},
    {RunState::RunningByClock, false, false, true, false, {"Running by Clock", colours::Lime, colours::Black}, true},
    {RunState::RunningByTimer, false, false, true, false, {"Running by Timer", colours::Lime, colours::White}, true},
    {RunState::Stopping, false, false, false, false, {"Stopping...", colours::Yellow, colours::Black}, true},
};

TEST(RunState, ControlsOfEachState) {
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.status.text);
    const brevant::RunControls c = brevant::controlsFor(row.state);
    EXPECT_EQ(c.pickFile, row.pickFile);
    EXPECT_EQ(c.runButtons, row.runButtons);
    EXPECT_EQ(c.stop, row.stop);
    EXPECT_EQ(c.testButtons, row.testButtons);
    EXPECT_EQ(c.status, row.status);
    EXPECT_EQ(brevant::isRunning(row.state), row.running);
  }
}

TEST(RunState, HeartbeatAndStepsText) {
  EXPECT_EQ(brevant::heartbeatColour(false), colours::Lime);
  EXPECT_EQ(brevant::heartbeatColour(true), colours::LimeGreen);
  EXPECT_EQ(brevant::stepsDoneText(0), "Steps Done: 0");
  EXPECT_EQ(brevant::stepsDoneText(86401), "Steps Done: 86401");
}

}  // namespace
