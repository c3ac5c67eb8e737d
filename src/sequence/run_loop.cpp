#include "sequence/run_loop.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/thread_priority.h"

namespace brevant {

Sequencer::Sequencer(platform::Clock& clock, RunBindings bindings, RunObserver observer)
    : clock_(clock), bindings_(std::move(bindings)), observer_(std::move(observer)) {}

Sequencer::~Sequencer() {
  cancel_.request();
  releaseWorker(nullptr);  // a run cut short here gets no closer
  if (worker_.joinable()) worker_.join();
  alive_.reset();  // after the join: the worker reads it when it posts
  waitForClosers();
}

void Sequencer::setFileLoaded(bool loaded) {
  if (isRunning(state_)) return;
  state_ = loaded ? RunState::Loaded : RunState::NoFile;
}

void Sequencer::fileLoaded(std::optional<bool> runEnabled, const Status& status) {
  if (runEnabled) setFileLoaded(*runEnabled);
  showStatus(status);
}

void Sequencer::showControls() {
  if (observer_.controlsChanged) observer_.controlsChanged(controlsFor(state_));
}

void Sequencer::showStatus(const Status& status) {
  if (!observer_.controlsChanged) return;
  RunControls c = controlsFor(state_);
  c.status = status;
  observer_.controlsChanged(c);
}

void Sequencer::showSteps(std::int64_t n) {
  if (observer_.progress) observer_.progress(n);
}

bool Sequencer::start(const StepTable& table, RunMode mode) {
  if (state_ != RunState::Loaded) return false;
  // The worker of the last run posted its completion and is ending.
  if (worker_.joinable()) worker_.join();
  reapClosers();
  stepsDone_ = 0;
  cancel_.reset();
  auto copy = std::make_shared<const StepTable>(table);
  afterRun_ = {};
  auto afterRun = std::make_shared<std::future<std::function<void()>>>(afterRun_.get_future());
  try {
    worker_ = bindings_.startThread([this, copy, mode, previous = lastCloser_, afterRun] {
      runWorker(copy, mode, previous, std::move(*afterRun));
    });
  } catch (...) {
    // No thread to be had (the user's limit): nothing ran, nothing is on.
    lastRunEnd_ = RunEnd::Failed;
    return false;
  }
  workerReleased_ = false;
  setState(mode == RunMode::ByClock ? RunState::RunningByClock : RunState::RunningByTimer);
  return true;
}

void Sequencer::stop() {
  if (state_ != RunState::RunningByClock && state_ != RunState::RunningByTimer) return;
  setState(RunState::Stopping);
  cancel_.request();
}

void Sequencer::requestCancel() { cancel_.request(); }

void Sequencer::runWorker(std::shared_ptr<const StepTable> table, RunMode mode, std::shared_future<void> previousCloser,
                          std::future<std::function<void()>> afterRun) {
  // The last run's closer must not switch off what this run switches on.
  if (previousCloser.valid()) previousCloser.wait();
  RunEnd end = RunEnd::Failed;
  try {
    end = runLoop(*table, mode);
  } catch (...) {
    // Ends the run like any other end: outputs off, back to Ready.
  }
  post([this, end] { finishRun(end); });
  // Kept until the completion has a thread for the closer, or gives it here.
  if (const std::function<void()> closer = afterRun.get()) closer();
}

namespace {

struct TriggerEntry {
  Ticks trigger;
  std::size_t index;
};

bool earlierTrigger(const TriggerEntry& a, const TriggerEntry& b) { return a.trigger < b.trigger; }

// The steps sorted by their time, those of one time in file order: a tick
// finds its steps at once, however long the table, and fires them in the
// order a pass over the whole table would.
std::vector<TriggerEntry> indexByTrigger(const StepTable& table) {
  std::vector<TriggerEntry> entries(table.size());
  for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = {table._triggers[i], i};
  std::stable_sort(entries.begin(), entries.end(), earlierTrigger);
  return entries;
}

// The steps of one second, in table order.
void dueAt(const std::vector<TriggerEntry>& byTrigger, Ticks second, std::vector<std::size_t>& due) {
  const auto [from, to] = std::equal_range(byTrigger.begin(), byTrigger.end(), TriggerEntry{second, 0}, earlierTrigger);
  for (auto it = from; it != to; ++it) due.push_back(it->index);
}

// The steps of the whole seconds after `after` up to `upTo`, in table order.
// A time with a fraction of a second never fires, as it never matches a tick.
void dueBetween(const std::vector<TriggerEntry>& byTrigger, Ticks after, Ticks upTo, std::vector<std::size_t>& due) {
  if (upTo <= after) return;
  if (upTo - after == std::chrono::seconds(1)) return dueAt(byTrigger, upTo, due);
  const auto from = std::upper_bound(byTrigger.begin(), byTrigger.end(), TriggerEntry{after, 0}, earlierTrigger);
  const auto to = std::upper_bound(from, byTrigger.end(), TriggerEntry{upTo, 0}, earlierTrigger);
  for (auto it = from; it != to; ++it)
    if (it->trigger == std::chrono::floor<std::chrono::seconds>(it->trigger)) due.push_back(it->index);
  std::sort(due.begin(), due.end());
}

// How far the local time of day went on from one tick to the next, across
// midnight and days: the offset-free count's step plus any change of the
// UTC offset (less than half a day). Below 0 when the clock was set back.
Ticks localAdvance(const platform::ClockReading& last, const platform::ClockReading& now) {
  const Ticks elapsed = now.wholeSecondsSinceEpoch() - last.wholeSecondsSinceEpoch();
  Ticks offsetChange = (now.wholeSeconds() - last.wholeSeconds() - elapsed) % platform::kDay;
  if (offsetChange >= platform::kDay / 2) offsetChange -= platform::kDay;
  if (offsetChange < -platform::kDay / 2) offsetChange += platform::kDay;
  return elapsed + offsetChange;
}

}  // namespace

RunEnd Sequencer::runLoop(const StepTable& table, RunMode mode) {
  const bool byClock = mode == RunMode::ByClock;
  platform::raiseThreadPriority();
  // The start's reading serves the first tick; later ticks take the reading
  // that ended the wait, the first one of their second.
  platform::ClockReading reading = clock_.now();
  // By timer the time since the start is counted without the UTC offset,
  // so a change of daylight saving neither skips nor repeats a second.
  Ticks start = reading.wholeSecondsSinceEpoch();
  // By timer: the time since the start that the last tick reached; every
  // step up to it has had its chance.
  Ticks reached = -std::chrono::seconds(1);
  const std::vector<TriggerEntry> byTrigger = indexByTrigger(table);
  std::vector<std::size_t> due;
  std::optional<platform::ClockReading> lastTick;  // by clock, for a gap
  bool heartbeat = false;
  std::int64_t posted = -1;  // the count the last progress post carried
  for (;;) {
    const std::size_t n = table.size();
    if (!byClock && stepsDone_.load() >= static_cast<std::int64_t>(n)) return RunEnd::ByItself;
    if (cancel_.requested()) return RunEnd::Stopped;

    const int tickSecond = reading.second();
    due.clear();
    if (byClock) {
      // By clock the seconds passed over are not evaluated; the gap hook
      // may put the outputs where they would be.
      if (bindings_.gap && lastTick) {
        const Ticks advance = localAdvance(*lastTick, reading);
        if (advance > std::chrono::seconds(1)) {
          const Ticks to = reading.wholeSeconds();
          for (const Action& a : bindings_.gap(to - advance, to))
            if (a.bitNr >= 1 && a.bitNr <= 8) bindings_.arm(a);
        }
      }
      lastTick = reading;
      dueAt(byTrigger, reading.wholeSeconds(), due);
    } else {
      Ticks since = reading.wholeSecondsSinceEpoch() - start;
      if (since < reached) {
        // The clock was set back: the time since the start goes on from
        // where it was, so nothing fires twice and nothing waits longer.
        start -= reached - since;
        since = reached;
      }
      // A stall or a clock set forward passed over seconds: their steps fire
      // now, in table order, as a pass over the whole table would.
      dueBetween(byTrigger, reached, since, due);
      reached = since;
    }

    for (const std::size_t i : due) {
      if (cancel_.requested()) {
        // A large group must not hold up a stop; what fired is shown.
        const std::int64_t done = stepsDone_.load();
        post([this, done] {
          if (observer_.progress) observer_.progress(done);
        });
        return RunEnd::Stopped;
      }
      fireStep(table, i);
    }

    // Only what someone hears: a tick with a heartbeat to show, or a count
    // that moved. An idle run does not wake the UI thread every second.
    const std::int64_t done = stepsDone_.load();
    const Colour beat = heartbeatColour(heartbeat);
    heartbeat = !heartbeat;
    if (observer_.heartbeat || (observer_.progress && done != posted)) {
      posted = done;
      post([this, done, beat] { showTick(done, beat); });
    }

    // A tick that overran its second does not sleep.
    for (reading = clock_.now(); reading.second() == tickSecond; reading = clock_.now()) {
      if (clock_.sleepUntilNextSecond(cancel_)) return RunEnd::Stopped;
    }
  }
}

void Sequencer::fireStep(const StepTable& table, std::size_t i) {
  ++stepsDone_;  // whatever the step does, it counts as fired
  const Action a = table.action(i);
  if (a.bitNr < 1 || a.bitNr > 8) return;  // a step left over from a failed load
  if (bindings_.fired) bindings_.fired(i, a);
  bindings_.arm(a);
}

void Sequencer::showTick(std::int64_t stepsDone, Colour heartbeat) {
  if (observer_.progress) observer_.progress(stepsDone);
  // "Stopping..." keeps its colours until the completion.
  if (state_ != RunState::Stopping && observer_.heartbeat) observer_.heartbeat(heartbeat);
}

void Sequencer::finishRun(RunEnd end) {
  startCloser();
  lastRunEnd_ = end;
  setState(RunState::Loaded);
}

void Sequencer::startCloser() {
  auto finished = std::make_shared<std::promise<void>>();
  lastCloser_ = finished->get_future().share();
  const std::function<void()> job = [closer = bindings_.closer, finished] {
    try {
      if (closer) closer();
    } catch (...) {
      // Nothing to tell; the next closing report still switches off.
    }
    finished->set_value();
  };
  closers_.reserve(closers_.size() + 1);  // so a started thread is never dropped
  std::thread own;
  try {
    own = bindings_.startThread(job);
  } catch (...) {
    // Below: the worker, never this thread, which must not wait for a mutBlink.
  }
  if (own.joinable()) {
    releaseWorker(nullptr);
    if (worker_.joinable()) worker_.join();
  } else {
    // The worker has nothing left to do: it closes, and is joined as a closer.
    releaseWorker(job);
    own = std::move(worker_);
  }
  closers_.push_back({std::move(own), lastCloser_});
}

void Sequencer::releaseWorker(std::function<void()> closer) {
  if (workerReleased_) return;
  workerReleased_ = true;
  afterRun_.set_value(std::move(closer));
}

void Sequencer::reapClosers() {
  for (auto it = closers_.begin(); it != closers_.end();) {
    if (it->done.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
      if (it->thread.joinable()) it->thread.join();
      it = closers_.erase(it);
    } else {
      ++it;
    }
  }
}

void Sequencer::waitForClosers() {
  for (auto& c : closers_)
    if (c.thread.joinable()) c.thread.join();
  closers_.clear();
}

void Sequencer::setState(RunState state) {
  state_ = state;
  if (observer_.controlsChanged) observer_.controlsChanged(controlsFor(state));
}

void Sequencer::post(std::function<void()> fn) {
  bindings_.post([alive = std::weak_ptr<int>(alive_), fn = std::move(fn)] {
    if (alive.lock()) fn();
  });
}

}  // namespace brevant
