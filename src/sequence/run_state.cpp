/*
 * Maps a run state to the buttons and status line it calls for, and builds the small texts and
 * colours that go with them, each from its argument alone with nothing stored.
 */
#include "sequence/run_state.h"

namespace brevant {

RunControls controlsFor(RunState state) {
  using namespace colours;
  switch (state) {
    case RunState::NoFile:
      return {true, false, false, true, {"OPEN A PROGRAM FILE", Yellow, Black}};
    case RunState::Loaded:
      return {true, true, false, true, readyStatus()};
    case RunState::RunningByClock:
      return {false, false, true, false, {"Running by Clock", Lime, Black}};
    case RunState::RunningByTimer:
      return {false, false, true, false, {"Running by Timer", Lime, White}};
    case RunState::Stopping:
      return {false, false, false, false, {"Stopping...", Yellow, Black}};
  }
  // Reached only for a value outside the enumerators; NoFile has its own case, so the call goes
  // one level deep.
  return controlsFor(RunState::NoFile);
}

Status readyStatus() { return {"Ready", colours::DarkBlue, colours::White}; }

bool isRunning(RunState state) {
  // Stopping counts too, as the loop has not ended yet.
  return state == RunState::RunningByClock || state == RunState::RunningByTimer || state == RunState::Stopping;
}

Colour heartbeatColour(bool flag) { return flag ? colours::LimeGreen : colours::Lime; }

std::string stepsDoneText(std::int64_t stepsDone) { return "Steps Done: " + std::to_string(stepsDone); }

}  // namespace brevant
