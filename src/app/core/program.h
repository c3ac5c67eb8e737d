#pragma once
// The program's one composition root: the clock, the timers, the outputs,
// the manual test, the input poller and the sequencer, made in one order
// and torn down in one order for every front end. A front end hands in its
// sinks (where indicators, readings and run changes go) and calls the
// operations below; it never assembles any of these parts itself.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "app/core/settings.h"
#include "card/card.h"
#include "inputs/poller.h"
#include "outputs/outputs.h"
#include "outputs/test_queue.h"
#include "platform/clock.h"
#include "platform/timer.h"
#include "platform/ui_call.h"
#include "sequence/loader.h"
#include "sequence/run_loop.h"
#include "sequence/step_table.h"

namespace brevant {

// Where the core's news goes; every sink runs on the front end's UI thread.
struct ProgramSinks {
  // Runs work on the UI thread soon, without waiting, in the order posted.
  platform::UiCall::Poster post;
  // The UI thread: where the sinks are made, so the program itself may be
  // made on another thread.
  std::thread::id uiThread = std::this_thread::get_id();
  // The output indicators; empty: none, and switching never waits for a UI.
  delFunct lights;
  // The "Inputs" page; empty: nothing shown, every successful read logged.
  delFunct5 inputLights;
  // lights and inputLights need no UI thread and are safe on any (a
  // publisher, no window): they run on the thread that switched or read,
  // so nothing waits for the UI.
  bool lightsOnAnyThread = false;
  // Run state (buttons and status line), progress and heartbeat.
  RunObserver run;
  // A step fires, on the run's worker, just before its output is armed
  // (a simulated run records it, brevant-run --events prints it): its
  // index in the table and what it does; empty: nothing.
  std::function<void(std::size_t index, const Action& step)> stepFired;
  // A run by clock's gap in the ticks, on the run's worker: what to arm
  // (brevant-run --catch-up); empty: nothing. See RunBindings::gap.
  std::function<std::vector<Action>(platform::Ticks from, platform::Ticks to)> gap;
};

class Program {
 public:
  // For the opened `board` at `cardAddress` (kept by the caller as long as
  // the program lives), on the UI thread or any other: the card with its start-up
  // reports (and the crash guard's all-off report armed), the outputs with
  // their timers, the manual test, the poller (not yet polling) and the
  // sequencer, in that order. The clock and the timers are the system's
  // unless given (tests, a simulation); a simulation's card is of its kind.
  Program(tamsel::HidDevice* board, int cardAddress, const Settings& settings, ProgramSinks sinks,
          std::unique_ptr<platform::Clock> clock = platform::makeWallClock(),
          std::unique_ptr<platform::TimerFactory> timers = platform::makeAsioTimerFactory(),
          tamsel::CardKind cardKind = tamsel::CardKind::Board);
  // shutDown(), also when the front end's construction failed half-way.
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Shows and logs the start-up reading, then polls.
  void startPolling();

  // Everything below on the UI thread.

  // The controls as the run state has them, through the run sink (the
  // window's start).
  void showControls() { sequencer_->showControls(); }

  // Loads a sequence file: a file that is not there only says so;
  // otherwise "Steps Done: 0" and "Working..." show, whileWorking runs (the
  // window paints), the file is read, and the table is replaced only on
  // success. Every change reaches the sinks as any other change of state.
  LoadOutcome load(const std::filesystem::path& file, const LocaleForms& locale, Pipes pipes = Pipes::Refuse,
                   const std::function<void()>& whileWorking = {});
  bool runByClock();
  bool runByTimer();
  void stop();

  // Arms output bitNr now as a step would (a run by clock catching up with
  // the day); before the run starts, never from a thread the UI waits on.
  void armNow(const Action& a) { outputs_->arm(a); }

  // A Test button's press and release: output n on, then off, in order.
  void testDown(int output);
  void testUp(int output);

  tamsel::Card& card() { return *card_; }
  InputPoller& poller() { return *poller_; }
  const Sequencer& sequencer() const { return *sequencer_; }
  // Until every closer started so far has finished (brevant-run's end).
  void waitForClosers() { sequencer_->waitForClosers(); }

  // The closing: a run under way is asked to stop (not waited for), polling
  // ends, the closing report switches every output off as the board's last,
  // and with saveSettings the settings file is written. Later calls do
  // nothing. From its return on, no indicator or reading waits for the UI.
  void close(bool saveSettings);
  // From any thread, when the UI thread does not answer (a stalled
  // display): the closing as above, without the settings, whose values
  // belong to the UI thread. If a close() under way has not finished
  // within a moment, the closing report is sent all the same.
  void closeWithoutUi();
  // No thread of ours runs after it: the UI call is detached first, so no
  // worker can be left waiting for the UI, then the run and its closers
  // are joined, every timer stops and the test worker ends.
  void shutDown();

 private:
  std::unique_ptr<platform::Clock> clock_;
  platform::UiCall ui_;
  std::unique_ptr<platform::TimerFactory> timers_;
  std::unique_ptr<tamsel::Card> card_;
  std::unique_ptr<Outputs> outputs_;
  std::unique_ptr<TestQueue> tests_;
  std::unique_ptr<InputPoller> poller_;
  std::unique_ptr<Sequencer> sequencer_;
  StepTable steps_ = StepTable::initial();  // the loaded sequence program
  std::timed_mutex closing_;                // close() and closeWithoutUi() one at a time
  bool closed_ = false;
};

}  // namespace brevant
