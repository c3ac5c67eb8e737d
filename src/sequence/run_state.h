#pragma once
// What the sequencer page shows in each state of a run: which buttons are
// enabled and what the status line says. The window applies it as it is.

#include <cstdint>
#include <string>

#include "sequence/status.h"

namespace brevant {

enum class RunState {
  NoFile,  // start-up: no sequence file loaded yet
  Loaded,  // a file loaded, no run
  RunningByClock,
  RunningByTimer,
  Stopping,  // STOP pressed, the loop not ended yet
};

struct RunControls {
  bool pickFile;     // bttnPickFile
  bool runButtons;   // bttnRunClock and bttnRunTimer
  bool stop;         // bttnStop
  bool testButtons;  // bttnTest1 to bttnTest8 (Enabs / Dsabs)
  Status status;     // lblStatus
};

RunControls controlsFor(RunState state);

// "Ready": what a good load and the end of a run both show.
Status readyStatus();

bool isRunning(RunState state);  // by clock, by timer or stopping

// The status background for a tick whose heartbeat flag is `flag` before
// it flips: the first tick of a run gives Lime, the next LimeGreen, ...
Colour heartbeatColour(bool flag);

// The text of lblSteps.
std::string stepsDoneText(std::int64_t stepsDone);

}  // namespace brevant
