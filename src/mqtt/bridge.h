#pragma once
// Between brevant-run and the bus. What the board received, the readings
// and the run go into the state store (never waiting);
// commands from the bus are checked as the window's buttons would be and
// carried out through the core's operations on the UI thread, each with a
// reply on the result topic.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "inputs/reading.h"
#include "mqtt/command.h"
#include "mqtt/state_store.h"
#include "mqtt/topics.h"
#include "sequence/run_state.h"

namespace brevant::mqtt {

// What a command may do; each runs on the UI thread.
struct Operations {
  std::function<bool()> runByClock;
  std::function<bool()> runByTimer;
  std::function<void()> stop;
  std::function<void(int output)> testDown;
  std::function<void(int output)> testUp;
  std::function<void(int counter)> resetCounter;
};

// Runs `fn` once after `delay` on a thread of its own, whatever the
// network does; an earlier call for the same key is replaced. Closing
// drops what has not run.
class Deadlines {
 public:
  Deadlines();
  ~Deadlines();
  Deadlines(const Deadlines&) = delete;
  Deadlines& operator=(const Deadlines&) = delete;
  void after(int key, std::chrono::milliseconds delay, std::function<void()> fn);
  void cancel(int key);

 private:
  void loop();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<int, std::pair<std::chrono::steady_clock::time_point, std::function<void()>>> due_;
  bool stopping_ = false;
  std::thread thread_;
};

class Bridge {
 public:
  using Post = std::function<void(std::function<void()>)>;
  using Reply = std::function<void(std::string topic, std::string payload)>;
  using After = std::function<void(int output, std::chrono::milliseconds, std::function<void()>)>;

  // `post` runs work on the UI thread; `after` ends a test output (on any
  // thread: the end is posted); `reply` sends a result, not retained.
  Bridge(Topics topics, StateStore& store, Operations ops, Post post, After after, Reply reply);

  // Any thread (they only store): what the board received and read. An
  // output's change takes no lock: a step never waits for another thread.
  void outputCode(std::int32_t code);
  // The closing report switched every output off.
  void allOutputsOff();
  void reading(const brevant::InputReading& r);
  // UI thread: what the front end's sinks tell.
  void runChanged(RunState state, const RunControls& controls);
  void steps(std::int64_t n);
  void file(const std::string& name);

  // On the network thread: checked here, carried out on the UI thread.
  void command(const std::string& payload);

  // At most this many commands wait for the UI thread; more are refused.
  static constexpr int kMaxWaiting = 8;

 private:
  void carryOut(const Command& c, const std::string& shown);
  void endTest(int output);
  void reply(const std::string& shown, const std::string& refusal);

  Topics topics_;
  // Made once: a step or a poll makes no string.
  std::size_t outputSwitch_[9] = {};
  std::string inputTopic_[6];
  std::string counterTopic_[3];
  std::string analogTopic_[3];
  StateStore& store_;
  Operations ops_;
  Post post_;
  After after_;
  Reply reply_;
  std::atomic<int> waiting_{0};
  // UI thread only.
  std::optional<RunControls> controls_;
  bool testHeld_[9] = {};
};

}  // namespace brevant::mqtt
