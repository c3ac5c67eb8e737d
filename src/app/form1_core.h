#pragma once
// What the window owns besides its controls: the timers, the outputs, the
// manual test, the input poller and the run. Kept apart from the widgets
// so the teardown order is written down in one place.

#include <memory>

#include "inputs/poller.h"
#include "outputs/outputs.h"
#include "outputs/test_queue.h"
#include "platform/timer.h"
#include "platform/ui_call.h"

namespace brevant {

struct Form1Core {
  platform::UiCall ui;
  std::unique_ptr<platform::TimerFactory> timers = platform::makeAsioTimerFactory();
  std::unique_ptr<Outputs> outputs;
  std::unique_ptr<TestQueue> tests;
  std::unique_ptr<InputPoller> poller;

  // Asks a run under way to end; does not wait.
  void requestStop();

  // No thread of ours runs after it: the UI call is detached first, so no
  // worker can be left waiting for the window, then every timer stops and
  // every thread is joined.
  void shutDown();
};

}  // namespace brevant
