#pragma once
// The sequencer: plays a step table on the outputs, once per second, by the
// time of day or by the time since the start, on a worker thread of its own.

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/thread_start.h"
#include "sequence/run_state.h"
#include "sequence/step_table.h"

namespace brevant {

// What a run does to the outputs and how it reaches the UI thread. The
// window and brevant-run bind arm and closer to Outputs::arm and
// Outputs::closer.
struct RunBindings {
  // The arming sequence of one step; on the worker. Called only for
  // outputs 1 to 8.
  std::function<void(const Action&)> arm;
  // Told just before arm which step of the table it is (a log, a
  // simulation); on the worker; empty: nothing.
  std::function<void(std::size_t index, const Action&)> fired;
  // By clock, a tick more than a second after the last one (a stall, a
  // suspend, the clock set forward; never the clock set back): the times
  // of day of the last tick and of this one, `from` earlier than `to` by
  // how far the clock went on (below 0 across midnight). What it returns
  // is armed, in order, before the tick's steps, and is not counted as
  // steps done. On the worker; empty: the seconds passed over are lost.
  std::function<std::vector<Action>(Ticks from, Ticks to)> gap;
  // Every output off; on a thread of its own after each run, or on the
  // run's worker when no thread can be started.
  std::function<void()> closer;
  // Runs a function on the UI thread soon, without waiting, in the order
  // posted.
  std::function<void(std::function<void()>)> post;
  // Starts the worker and each closer thread; when it throws, a run does
  // not start, and a closer runs on the worker instead.
  platform::ThreadStarter startThread = platform::startThread;
};

// What the UI side is told; always on the UI thread.
struct RunObserver {
  // The run state changed: apply the buttons and the status line.
  std::function<void(const RunControls&)> controlsChanged;
  // Progress of a tick: lblSteps becomes stepsDoneText(stepsDone).
  std::function<void(std::int64_t stepsDone)> progress;
  // Heartbeat of a tick: the status background only; never while stopping.
  std::function<void(Colour back)> heartbeat;
};

// How the last run ended; the window does not care, brevant-run's exit
// code does. A run whose worker could not be started counts as Failed.
enum class RunEnd { None, ByItself, Stopped, Failed };

// By the time of day, until stopped; or by the time since the start,
// until every step has fired.
enum class RunMode { ByClock, ByTimer };

class Sequencer {
 public:
  Sequencer(platform::Clock& clock, RunBindings bindings, RunObserver observer);
  // Stops a run and waits for its worker and every closer. The worker and
  // closer may wait for the UI thread: detach the UI call before this runs
  // on the UI thread. A run cut short here gets no completion and no closer.
  ~Sequencer();
  Sequencer(const Sequencer&) = delete;
  Sequencer& operator=(const Sequencer&) = delete;

  // Everything below on the UI thread.

  // After a load: true when it succeeded. A run starts only from Loaded;
  // while a run is active this changes nothing.
  void setFileLoaded(bool loaded);
  // A load's outcome, through the same path as every change of state: the
  // state follows runEnabled (nullopt: unchanged) and the status line shows
  // `status` in place of the state's own text.
  void fileLoaded(std::optional<bool> runEnabled, const Status& status);
  // The controls as the state has them, through the observer.
  void showControls();
  // The same with another status line (a load under way, a file that is
  // not there).
  void showStatus(const Status& status);
  // lblSteps shows n (a new file: 0).
  void showSteps(std::int64_t n);

  // Start a run of a copy of table; false (nothing happens) unless Loaded,
  // or when its worker cannot be started.
  bool start(const StepTable& table, RunMode mode);
  // While running: "Stopping..." and the loop is asked to end.
  void stop();
  // The same request without a change of state (the window is closing).
  void requestCancel();

  RunState state() const { return state_; }
  std::int64_t stepsDone() const { return stepsDone_.load(); }
  RunEnd lastRunEnd() const { return lastRunEnd_; }

  // Waits until every closer started so far has finished. Not on the UI
  // thread while closer still needs it to answer.
  void waitForClosers();

 private:
  struct CloserThread {
    std::thread thread;
    std::shared_future<void> done;
  };

  // On the worker: waits for the last run's closer, runs the loop, posts
  // the run's end.
  void runWorker(std::shared_ptr<const StepTable> table, RunMode mode, std::shared_future<void> previousCloser,
                 std::future<std::function<void()>> afterRun);
  // One tick a second until the run ends.
  RunEnd runLoop(const StepTable& table, RunMode mode);
  void fireStep(const StepTable& table, std::size_t i);
  void showTick(std::int64_t stepsDone, Colour heartbeat);
  void finishRun(RunEnd end);
  void startCloser();
  void releaseWorker(std::function<void()> closer);
  void reapClosers();
  void setState(RunState state);
  void post(std::function<void()> fn);

  platform::Clock& clock_;
  RunBindings bindings_;
  RunObserver observer_;

  RunState state_ = RunState::NoFile;
  RunEnd lastRunEnd_ = RunEnd::None;
  std::atomic<std::int64_t> stepsDone_{0};  // _stepsDone; 64 bits so a long run cannot overflow
  platform::StopRequest cancel_;
  std::thread worker_;
  // The worker's last task, given once its completion has run: nothing, or
  // the closer when no thread could be started for it.
  std::promise<std::function<void()>> afterRun_;
  bool workerReleased_ = true;
  std::vector<CloserThread> closers_;
  std::shared_future<void> lastCloser_;
  // Posted work checks it, so nothing runs on a destroyed sequencer.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace brevant
