/*
 * Carries board outputs, readings and run state into the state store, and bus commands back to the
 * run's operations. A command is parsed and counted on the thread that calls it, then posted to
 * the UI thread, where it is checked against the last controls from runChanged() and answered
 * once. Tests of outputs are tracked in testHeld_, which that thread alone touches. Deadlines is a
 * separate timer: one thread that sleeps until the earliest entry of a map and runs it with the
 * mutex released.
 */
#include "mqtt/bridge.h"

#include "inputs/input_display.h"
#include "outputs/indicators.h"

namespace brevant::mqtt {

// The thread may enter loop() at once; thread_ is declared last in the class, so the mutex, map
// and flag already exist by then.
Deadlines::Deadlines() : thread_([this] { loop(); }) {}

Deadlines::~Deadlines() {
  {
    // Set under the lock, or loop() could test the flag, miss the notify and then sleep for good.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // Waits for a function that is already running to return, so such a function must not destroy
  // this object.
  thread_.join();
}

void Deadlines::after(int key, std::chrono::milliseconds delay, std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    // Overwriting the entry also restarts its delay, counted from now.
    due_[key] = {std::chrono::steady_clock::now() + delay, std::move(fn)};
  }
  // The new entry may be due before the one loop() is sleeping for, so it has to choose again.
  wake_.notify_all();
}

void Deadlines::cancel(int key) {
  std::lock_guard lock(mutex_);
  due_.erase(key);
}

void Deadlines::loop() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    auto first = due_.end();
    for (auto it = due_.begin(); it != due_.end(); ++it)
      if (first == due_.end() || it->second.first < first->second.first) first = it;
    if (first == due_.end()) {
      wake_.wait(lock);
      continue;
    }
    if (std::chrono::steady_clock::now() < first->second.first) {
      wake_.wait_until(lock, first->second.first);
      continue;
    }
    // Taken out and erased before the unlock, so that fn may call after() with the same key
    // without its new entry being lost. The mutex is not recursive, so calling fn with it held
    // would deadlock there.
    auto fn = std::move(first->second.second);
    due_.erase(first);
    lock.unlock();
    fn();
    lock.lock();
  }
}

Bridge::Bridge(Topics topics, StateStore& store, Operations ops, Post post, After after, Reply reply)
    : topics_(std::move(topics)),
      store_(store),
      ops_(std::move(ops)),
      post_(std::move(post)),
      after_(std::move(after)),
      reply_(std::move(reply)) {
  // Topics count from 1, so element 0 of these arrays stays unused.
  for (int n = 1; n <= 5; ++n) inputTopic_[n] = topics_.input(n);
  for (int n = 1; n <= 2; ++n) {
    counterTopic_[n] = topics_.counter(n);
    analogTopic_[n] = topics_.analog(n);
  }
  store_.set(topics_.availability(), kOnline);
  // The start-up reports have switched every output off.
  for (int n = 1; n <= 8; ++n) outputSwitch_[n] = store_.addSwitch(topics_.output(n), onOff(false), onOff(true));
}

void Bridge::outputCode(std::int32_t code) {
  const auto change = Lights(code);
  // The range check keeps a label from indexing past the nine handles.
  if (change && change->label >= 1 && change->label <= 8) store_.setSwitch(outputSwitch_[change->label], change->on);
}

void Bridge::allOutputsOff() {
  for (int n = 1; n <= 8; ++n) store_.setSwitch(outputSwitch_[n], false);
}

void Bridge::reading(const InputReading& r) {
  const InputDisplay d = InputLights(r);
  for (int n = 1; n <= 5; ++n) store_.set(inputTopic_[n], onOff(d.inputOn[n - 1]));
  store_.set(counterTopic_[1], d.ctrVal1);
  store_.set(counterTopic_[2], d.ctrVal2);
  store_.set(analogTopic_[1], d.anaIn1);
  store_.set(analogTopic_[2], d.anaIn2);
}

void Bridge::runChanged(RunState state, const RunControls& controls) {
  // Kept for carryOut(), which judges later commands by these flags.
  controls_ = controls;
  store_.set(topics_.status(), controls.status.text);
  const char* mode = "idle";
  switch (state) {
    case RunState::NoFile:
      mode = "no file";
      break;
    case RunState::Loaded:
      mode = "idle";
      break;
    case RunState::RunningByClock:
      mode = "by clock";
      break;
    case RunState::RunningByTimer:
      mode = "by timer";
      break;
    case RunState::Stopping:
      mode = "stopping";
      break;
  }
  store_.set(topics_.mode(), mode);
}

void Bridge::steps(std::int64_t n) { store_.set(topics_.steps(), std::to_string(n)); }

void Bridge::file(const std::string& name) { store_.set(topics_.file(), name); }

void Bridge::reply(const std::string& shown, const std::string& refusal) {
  reply_(topics_.result(), refusal.empty() ? "OK " + shown : "REFUSED " + shown + ": " + refusal);
}

void Bridge::command(const std::string& payload) {
  const std::string shown = shownPayload(payload);
  const ParsedCommand parsed = parseCommand(payload);
  if (!parsed.command) return reply(shown, parsed.refusal);
  // fetch_add gives the count before this command: the eighth sees 7 and passes, a ninth sees 8,
  // takes its own count back and is refused.
  if (waiting_.fetch_add(1) >= kMaxWaiting) {
    waiting_.fetch_sub(1);
    return reply(shown, "busy: too many commands at once");
  }
  // Captures copies, since the locals are gone when this runs, but also `this`: the bridge must
  // outlive work it has posted.
  post_([this, c = *parsed.command, shown] {
    waiting_.fetch_sub(1);
    carryOut(c, shown);
  });
}

void Bridge::carryOut(const Command& c, const std::string& shown) {
  // Until the first runChanged() every button counts as disabled, so runs and tests are refused.
  const RunControls none{false, false, false, false, {}};
  const RunControls& k = controls_ ? *controls_ : none;
  // Lowest output under test, or 0 for none, which reads as false in the check below.
  const auto heldTest = [this]() -> int {
    for (int n = 1; n <= 8; ++n)
      if (testHeld_[n]) return n;
    return 0;
  };
  switch (c.kind) {
    case CommandKind::RunByClock:
    case CommandKind::RunByTimer: {
      if (!k.runButtons) return reply(shown, "no run can start now (no file, or a run holds the board)");
      if (const int n = heldTest()) return reply(shown, "a test holds output " + std::to_string(n));
      const bool ok = c.kind == CommandKind::RunByClock ? ops_.runByClock() : ops_.runByTimer();
      return reply(shown, ok ? "" : "the run did not start");
    }
    case CommandKind::Stop:
      if (!k.stop) return reply(shown, "no run to stop");
      ops_.stop();
      return reply(shown, "");
    case CommandKind::AllOff:
      if (k.stop) ops_.stop();  // the run's end switches every output off
      for (int n = 1; n <= 8; ++n) endTest(n);
      return reply(shown, "");
    case CommandKind::ResetCounter:
      ops_.resetCounter(c.number);
      return reply(shown, "");
    case CommandKind::TestOutput: {
      if (!k.testButtons) return reply(shown, "a run holds the board");
      const int n = c.number;
      // Repeating a test on a held output does not press it again; it only asks for a new end.
      if (!testHeld_[n]) ops_.testDown(n);
      testHeld_[n] = true;
      // The end is ours, not the bus's: it comes however the broker fares.
      after_(n, std::chrono::seconds(c.seconds), [this, n] { post_([this, n] { endTest(n); }); });
      return reply(shown, "");
    }
  }
}

void Bridge::endTest(int output) {
  // An end can come twice, from ALL_OFF and later from the timer; the flag lets just the first
  // reach testUp.
  if (!testHeld_[output]) return;
  testHeld_[output] = false;
  ops_.testUp(output);
}

}  // namespace brevant::mqtt
