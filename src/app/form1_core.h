#pragma once
// What the window owns besides its controls: the clock, the timers, the
// outputs, the manual test, the input poller and the run. Kept apart from
// the widgets so the teardown order is written down in one place.

#include <memory>

#include "inputs/poller.h"
#include "outputs/outputs.h"
#include "outputs/test_queue.h"
#include "platform/clock.h"
#include "platform/timer.h"
#include "platform/ui_call.h"
#include "sequence/run_loop.h"
#include "sequence/step_table.h"

namespace brevant {

struct Form1Core {
  explicit Form1Core(std::unique_ptr<platform::Clock> c) : clock(std::move(c)) {}
  // Also when the window's construction failed half-way.
  ~Form1Core() { shutDown(); }
  Form1Core(const Form1Core&) = delete;
  Form1Core& operator=(const Form1Core&) = delete;

  std::unique_ptr<platform::Clock> clock;
  platform::UiCall ui;
  std::unique_ptr<platform::TimerFactory> timers = platform::makeAsioTimerFactory();
  std::unique_ptr<Outputs> outputs;
  std::unique_ptr<TestQueue> tests;
  std::unique_ptr<InputPoller> poller;
  std::unique_ptr<Sequencer> thBoss;
  StepTable steps = StepTable::initial();  // the loaded sequence program

  // Asks a run under way to end; does not wait.
  void requestStop();

  // No thread of ours runs after it: the UI call is detached first, so no
  // worker can be left waiting for the window, then the run and its closer
  // are joined, every timer stops and the test worker ends.
  void shutDown();
};

}  // namespace brevant
