// A run when no new thread can be started (the user's thread limit): the
// worker that cannot start leaves everything as it was, and a closer that
// cannot get a thread of its own runs on the run's worker.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/event_queue.h"
#include "sequence/run_loop.h"
#include "support/test_clock.h"

namespace {

using brevant::RunEnd;
using brevant::RunMode;
using brevant::RunState;
using brevant::Sequencer;
using brevant::StepTable;
using testing_support::at;
using testing_support::TestClock;

StepTable oneStep(brevant::platform::Ticks trigger, int bitNr) {
  StepTable t;
  t.append(trigger, {brevant::kOn, bitNr, 0, 0});
  return t;
}

class RunThreadsTest : public ::testing::Test {
 protected:
  RunThreadsTest() : clock(at(0, 10, 0, 0)) {
    brevant::RunBindings b;
    b.arm = [this](const brevant::Action& a) {
      std::lock_guard lock(mutex);
      worker = std::this_thread::get_id();
      log.push_back("arm" + std::to_string(a.bitNr));
      if (armThrows) throw std::runtime_error("board gone");
    };
    b.closer = [this] {
      {
        std::unique_lock lock(mutex);
        gateOpened.wait(lock, [this] { return gateOpen; });
      }
      std::lock_guard lock(mutex);
      closerThread = std::this_thread::get_id();
      log.push_back("closer");
    };
    b.post = [this](std::function<void()> fn) { ui.post(std::move(fn)); };
    // Call n (from 1) of the starter throws as std::thread does at the limit.
    b.startThread = [this](std::function<void()> fn) {
      if (failing.count(++starts))
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      return std::thread(std::move(fn));
    };
    brevant::RunObserver o;
    o.controlsChanged = [this](const brevant::RunControls& c) {
      std::lock_guard lock(mutex);
      statuses.push_back(c.status.text);
    };
    sequencer = std::make_unique<Sequencer>(clock, std::move(b), std::move(o));
    sequencer->setFileLoaded(true);
  }

  bool runUntilLoaded() {
    return ui.runUntil([&] { return sequencer->state() == RunState::Loaded; }, std::chrono::seconds(20));
  }
  void openGate() {
    {
      std::lock_guard lock(mutex);
      gateOpen = true;
    }
    gateOpened.notify_all();
  }
  std::vector<std::string> logged() {
    std::lock_guard lock(mutex);
    return log;
  }

  TestClock clock;
  brevant::platform::EventQueue ui;
  std::set<int> failing;
  int starts = 0;  // only the UI thread starts threads
  bool armThrows = false;

  std::mutex mutex;
  std::condition_variable gateOpened;
  bool gateOpen = true;
  std::vector<std::string> log;  // the worker's and the closer's, in order
  std::vector<std::string> statuses;
  std::thread::id worker, closerThread;
  std::unique_ptr<Sequencer> sequencer;  // last: its threads use the rest
};

TEST_F(RunThreadsTest, AWorkerThatCannotStartLeavesTheRunLoadedAndNothingOn) {
  failing = {1};
  EXPECT_FALSE(sequencer->start(oneStep(at(0, 0, 0, 0), 1), RunMode::ByTimer));
  EXPECT_EQ(sequencer->state(), RunState::Loaded);
  EXPECT_EQ(sequencer->lastRunEnd(), RunEnd::Failed);
  sequencer->waitForClosers();
  EXPECT_TRUE(logged().empty()) << "no step, no closer";
  EXPECT_TRUE(statuses.empty());

  // Nothing is left behind: the next run, with a thread, plays as usual.
  ASSERT_TRUE(sequencer->start(oneStep(at(0, 0, 0, 0), 2), RunMode::ByTimer));
  ASSERT_TRUE(runUntilLoaded());
  sequencer->waitForClosers();
  EXPECT_EQ(logged(), (std::vector<std::string>{"arm2", "closer"}));
  EXPECT_EQ(statuses, (std::vector<std::string>{"Running by Timer", "Ready"}));
  EXPECT_EQ(sequencer->lastRunEnd(), RunEnd::ByItself);
}

// However the run ends, a closer without a thread of its own runs on the
// run's worker: once, after the run's last step, never on the UI thread.
struct EndCase {
  const char* name;
  bool byClock;
  bool armThrows;
  RunEnd end;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class CloserWithoutThreadTest : public RunThreadsTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(CloserWithoutThreadTest, RunsOnTheWorker) {
  const EndCase& c = GetParam();
  failing = {2};
  armThrows = c.armThrows;
  clock.stopAt(at(0, 10, 0, 3));  // how a run by clock ends here
  const StepTable table = oneStep(c.byClock ? at(0, 10, 0, 1) : at(0, 0, 0, 1), 1);
  ASSERT_TRUE(c.byClock ? sequencer->start(table, RunMode::ByClock) : sequencer->start(table, RunMode::ByTimer));
  ASSERT_TRUE(runUntilLoaded());
  sequencer->waitForClosers();
  EXPECT_EQ(sequencer->lastRunEnd(), c.end);
  const std::vector<std::string> order = logged();
  ASSERT_EQ(std::count(order.begin(), order.end(), "closer"), 1) << "the closer did not run once";
  EXPECT_LT(std::find(order.begin(), order.end(), "arm1"), std::find(order.begin(), order.end(), "closer"));
  EXPECT_EQ(closerThread, worker);
  EXPECT_NE(closerThread, std::this_thread::get_id());
}

// clang-format off
const EndCase kEndCases[] = {
    {"ByItself", false, false, RunEnd::ByItself},
    {"Stopped", true, false, RunEnd::Stopped},
    {"FailedInTheLoop", false, true, RunEnd::Failed},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(RunThreads, CloserWithoutThreadTest, ::testing::ValuesIn(kEndCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(RunThreadsTest, TheNextRunWaitsForACloserOnTheLastWorker) {
  failing = {2};
  gateOpen = false;  // the first run's closer is held on its worker
  ASSERT_TRUE(sequencer->start(oneStep(at(0, 0, 0, 0), 1), RunMode::ByTimer));
  ASSERT_TRUE(runUntilLoaded());
  ASSERT_TRUE(sequencer->start(oneStep(at(0, 0, 0, 0), 2), RunMode::ByTimer));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // room for a wrong early arm
  openGate();
  ASSERT_TRUE(runUntilLoaded());
  sequencer->waitForClosers();
  EXPECT_EQ(logged(), (std::vector<std::string>{"arm1", "closer", "arm2", "closer"}));
}

TEST_F(RunThreadsTest, DestroyedMidRunTheWorkerEndsWithoutACloser) {
  clock.blockSleeps();
  ASSERT_TRUE(sequencer->start(oneStep(at(0, 10, 0, 0), 1), RunMode::ByClock));
  ASSERT_TRUE(clock.waitUntilBlocked());
  sequencer.reset();  // the completion is never run: the worker must not wait for it
  EXPECT_EQ(std::count(log.begin(), log.end(), "closer"), 0);
  EXPECT_FALSE(clock.guardExpired());
}

}  // namespace
