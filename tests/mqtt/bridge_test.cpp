/*
 * Drives a Bridge by hand on one thread: commands go in as payload text, and the work the bridge
 * posts waits in a queue until pump() runs it. Calls to the core land in calls, answers in replies
 * and the deadlines of output tests in ends, so a test reads the outcome of a command from these.
 * The tests of published state feed in board codes and readings and look in the StateStore
 * instead. Set the run state with in() before send(), because it decides which commands are
 * accepted.
 */
#include "mqtt/bridge.h"

#include <gtest/gtest.h>

#include <deque>

namespace brevant::mqtt {
namespace {

using namespace std::chrono_literals;

// The bridge with the core's operations recorded, the UI thread's queue
// pumped by hand and the test ends held back until fired.
class BridgeFixture : public ::testing::Test {
 protected:
  BridgeFixture() {
    Operations ops;
    // Both run operations report success, so a refusal seen in these tests comes from the bridge
    // and not from the core.
    ops.runByClock = [this] {
      calls.push_back("runByClock");
      return true;
    };
    ops.runByTimer = [this] {
      calls.push_back("runByTimer");
      return true;
    };
    ops.stop = [this] { calls.push_back("stop"); };
    ops.testDown = [this](int n) { calls.push_back("testDown " + std::to_string(n)); };
    ops.testUp = [this](int n) { calls.push_back("testUp " + std::to_string(n)); };
    ops.resetCounter = [this](int n) { calls.push_back("reset " + std::to_string(n)); };
    bridge = std::make_unique<Bridge>(
        topics, store, std::move(ops), [this](std::function<void()> fn) { queue.push_back(std::move(fn)); },
        [this](int n, std::chrono::milliseconds d, std::function<void()> fn) {
          // Keyed by output, so a later deadline for the same output replaces the earlier one
          // together with its callback.
          ends[n] = {d, std::move(fn)};
        },
        [this](std::string topic, std::string payload) {
          EXPECT_EQ(topic, topics.result());
          replies.push_back(payload);
        });
  }
  // Each task is taken off the queue before it runs, so it may post another, which then runs in
  // the same pump.
  void pump() {
    while (!queue.empty()) {
      auto fn = std::move(queue.front());
      queue.pop_front();
      fn();
    }
  }
  void in(RunState s) { bridge->runChanged(s, controlsFor(s)); }
  // Earlier replies are dropped first, so the result is the last answer to this payload, or empty
  // if there was none.
  std::string send(const std::string& payload) {
    replies.clear();
    bridge->command(payload);
    pump();
    return replies.empty() ? "" : replies.back();
  }

  Topics topics{"t/card0"};
  // With no spacing, a second change of a topic is due at once and no test has to wait for it.
  StateStore store{0ms};
  std::unique_ptr<Bridge> bridge;
  std::deque<std::function<void()>> queue;
  std::map<int, std::pair<std::chrono::milliseconds, std::function<void()>>> ends;
  std::vector<std::string> calls, replies;
};

TEST_F(BridgeFixture, CommandsGoAsTheWindowsButtonsWould) {
  struct Case {
    RunState state;
    const char* payload;
    const char* call;  // nullptr: refused, nothing called
  } cases[] = {
      {RunState::Loaded, "RUN_BY_CLOCK", "runByClock"},
      {RunState::Loaded, "RUN_BY_TIMER", "runByTimer"},
      {RunState::NoFile, "RUN_BY_TIMER", nullptr},
      {RunState::RunningByClock, "RUN_BY_TIMER", nullptr},
      {RunState::Stopping, "RUN_BY_CLOCK", nullptr},
      {RunState::RunningByTimer, "STOP", "stop"},
      {RunState::Loaded, "STOP", nullptr},
      {RunState::Stopping, "STOP", nullptr},
      {RunState::RunningByClock, "ALL_OFF", "stop"},
      {RunState::RunningByClock, "RESET_COUNTER 2", "reset 2"},
      {RunState::Loaded, "TEST_OUTPUT 3 5", "testDown 3"},
      {RunState::RunningByTimer, "TEST_OUTPUT 3 5", nullptr},
      {RunState::Loaded, "BLINK 3", nullptr},
  };
  // One bridge serves all the cases, so an output test left held by one would make the bridge
  // refuse runs in the next.
  for (const auto& c : cases) {
    calls.clear();
    ends.clear();
    in(c.state);
    const std::string reply = send(c.payload);
    if (c.call) {
      EXPECT_EQ(calls, std::vector<std::string>{c.call}) << c.payload;
      EXPECT_EQ(reply, std::string("OK ") + c.payload);
    } else {
      EXPECT_TRUE(calls.empty()) << c.payload;
      // Searching backwards from position 0 can match only at the start, so this is a prefix test:
      // "REFUSED STOP: " must come first, and the reason after it is free.
      EXPECT_EQ(reply.rfind(std::string("REFUSED ") + c.payload + ": ", 0), 0u) << reply;
    }
    // Release whatever a case held.
    for (auto& [n, end] : ends) end.second();
    pump();
  }
}

TEST_F(BridgeFixture, ATestEndsByItselfAndByAllOff) {
  in(RunState::Loaded);
  send("TEST_OUTPUT 2 60");
  ASSERT_EQ(ends.count(2), 1u);
  EXPECT_EQ(ends[2].first, 60s);
  // A run may not start over a held test.
  EXPECT_EQ(send("RUN_BY_CLOCK").rfind("REFUSED", 0), 0u);
  ends[2].second();  // the limit: the end is posted to the UI thread
  pump();
  EXPECT_EQ(calls, (std::vector<std::string>{"testDown 2", "testUp 2"}));

  calls.clear();
  // The first command presses the output with the default time; the second only moves the deadline
  // to 10 s, so testDown appears once.
  send("TEST_OUTPUT 4");
  send("TEST_OUTPUT 4 10");  // held longer, not pressed twice
  send("ALL_OFF");
  ends[4].second();  // the old deadline comes after all: nothing more
  pump();
  EXPECT_EQ(calls, (std::vector<std::string>{"testDown 4", "testUp 4"}));
  EXPECT_EQ(ends[4].first, 10s);
}

TEST_F(BridgeFixture, AFloodIsRefusedBeyondTheQueue) {
  in(RunState::RunningByClock);
  // Nothing is pumped here, so commands pile up: kMaxWaiting of them wait and the 5 beyond are
  // answered "busy" at once, which is why the replies are counted before pump().
  for (int i = 0; i < Bridge::kMaxWaiting + 5; ++i) bridge->command("RESET_COUNTER 1");
  const auto busy = std::count_if(replies.begin(), replies.end(),
                                  [](const std::string& r) { return r.find("busy") != std::string::npos; });
  EXPECT_EQ(busy, 5);
  pump();
  EXPECT_EQ(calls.size(), std::size_t(Bridge::kMaxWaiting));
  EXPECT_EQ(send("RESET_COUNTER 1"), "OK RESET_COUNTER 1");  // room again
}

TEST_F(BridgeFixture, PublishesTheBoardAndTheRun) {
  // In the codes used here a single digit switches that output on and ten times the digit switches
  // it off: 3 gives output 3 ON, 50 gives output 5 OFF.
  bridge->outputCode(3);
  bridge->outputCode(50);
  // 0x11 is binary 10001, two inputs on. The 7 comes out as counter 1 and the last value, 255, as
  // analog 2.
  bridge->reading({0x11, 7, 0, 128, 255});
  in(RunState::RunningByTimer);
  bridge->steps(4);
  EXPECT_EQ(store.value(topics.availability()), "online");
  EXPECT_EQ(store.value(topics.output(3)), "ON");
  EXPECT_EQ(store.value(topics.output(5)), "OFF");
  EXPECT_EQ(store.value(topics.output(1)), "OFF");  // as the start-up left it
  EXPECT_EQ(store.value(topics.counter(1)), "7");
  EXPECT_EQ(store.value(topics.analog(2)), "255");
  EXPECT_EQ(store.value(topics.mode()), "by timer");
  EXPECT_EQ(store.value(topics.steps()), "4");
  EXPECT_EQ(store.value(topics.status()), controlsFor(RunState::RunningByTimer).status.text);
  int on = 0;
  for (int n = 1; n <= 5; ++n) on += store.value(topics.input(n)) == std::optional<std::string>("ON");
  EXPECT_EQ(on, 2);  // two input bits set
}

// The closing's OFF right after a blink's ON, both before the sender
// looked: the ON is still seen, then every output off.
TEST_F(BridgeFixture, TheClosingSwitchesEveryOutputOff) {
  // Takes away what the start-up published, so that sent holds only what the codes below cause.
  store.takeDue(StateStore::Clock::now(), 100);
  bridge->outputCode(3);
  bridge->outputCode(6);
  bridge->outputCode(60);
  bridge->outputCode(6);
  bridge->allOutputsOff();
  std::vector<std::string> sent;
  for (const auto& m : store.takeDue(StateStore::Clock::now(), 100)) sent.push_back(m.topic + " " + m.payload);
  // Output 3 gets no off code; its OFF comes from allOutputsOff(). Output 6 goes ON, OFF, ON and
  // then OFF by the closing, and of these four the store sends the first unsent and the newest, ON
  // and OFF.
  const std::vector<std::string> want{topics.output(3) + " ON", topics.output(3) + " OFF", topics.output(6) + " ON",
                                      topics.output(6) + " OFF"};
  EXPECT_EQ(sent, want);
  for (int n = 1; n <= 8; ++n) EXPECT_EQ(store.value(topics.output(n)), "OFF") << n;
}

}  // namespace
}  // namespace brevant::mqtt
