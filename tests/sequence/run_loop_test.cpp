#include "sequence/run_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/event_queue.h"
#include "support/test_clock.h"

namespace {

using brevant::Colour;
using brevant::RunControls;
using brevant::RunEnd;
using brevant::RunMode;
using brevant::RunState;
using brevant::Sequencer;
using brevant::StepTable;
using brevant::platform::StopRequest;
using brevant::platform::Ticks;
using testing_support::at;
using testing_support::TestClock;
namespace colours = brevant::colours;

// Plays the UI thread: posted work waits here until the test runs it; a
// run not done within 20 s has hung.
class UiQueue {
 public:
  void post(std::function<void()> fn) { queue_.post(std::move(fn)); }
  bool runUntil(const std::function<bool()>& done) { return queue_.runUntil(done, std::chrono::seconds(20)); }

 private:
  brevant::platform::EventQueue queue_;
};

struct Step {
  Ticks trigger;
  int bitNr;
  int funct = brevant::kOn;
  int t1 = 0;
  int t2 = 0;
};

StepTable tableOf(const std::vector<Step>& steps) {
  StepTable t;
  t.resize(steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    t._triggers[i] = steps[i].trigger;
    t._bitNrs[i] = steps[i].bitNr;
    t._functs[i] = steps[i].funct;
    t._timers1[i] = steps[i].t1;
    t._timers2[i] = steps[i].t2;
  }
  return t;
}

// One firing: which output, at which virtual second.
struct Fired {
  int bitNr;
  Ticks when;
  friend bool operator==(const Fired&, const Fired&) = default;
};

std::string show(const std::vector<Fired>& fired) {
  std::string s;
  for (const auto& f : fired) {
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(f.when).count();
    s += "bit" + std::to_string(f.bitNr) + "@" + std::to_string(secs / 86400) + "d" + std::to_string(secs % 86400) +
         "s ";
  }
  return s;
}

class RunLoopTest : public ::testing::Test {
 protected:
  explicit RunLoopTest(Ticks start = at(0, 10, 0, 0)) : clock(start) {}

  void TearDown() override { sequencer.reset(); }

  Sequencer& make() {
    brevant::RunBindings b;
    b.arm = [this](const brevant::Action& a) {
      std::lock_guard lock(mutex);
      fired.push_back({a.bitNr, std::chrono::floor<std::chrono::seconds>(clock.elapsed())});
      arms.push_back({a.bitNr, a.funct, a.timer1, a.timer2});
      log.push_back("arm");
      if (armHook) armHook();
    };
    b.closer = [this] {
      std::lock_guard lock(mutex);
      closerThread = std::this_thread::get_id();
      log.push_back("closer");
    };
    b.post = [this](std::function<void()> fn) {
      ++posts;
      ui.post(std::move(fn));
    };
    if (gapHook) {
      b.gap = [this](Ticks from, Ticks to) {
        {
          std::lock_guard lock(mutex);
          gaps.push_back({from, to});
        }
        return gapHook(from, to);
      };
    }
    brevant::RunObserver o;
    o.controlsChanged = [this](const RunControls& c) {
      std::lock_guard lock(mutex);
      controls.push_back(c);
      log.push_back("controls:" + c.status.text);
    };
    o.progress = [this](std::int64_t n) {
      std::lock_guard lock(mutex);
      progress.push_back(n);
      log.push_back("progress");
    };
    if (withHeartbeat) {
      o.heartbeat = [this](Colour c) {
        std::lock_guard lock(mutex);
        beats.push_back(c);
      };
    }
    if (!withProgress) o.progress = nullptr;
    sequencer = std::make_unique<Sequencer>(clock, std::move(b), std::move(o));
    sequencer->setFileLoaded(true);
    return *sequencer;
  }

  // Starts a run and plays the UI thread until its completion; the
  // closer has finished when this returns.
  void runToEnd(const std::vector<Step>& steps, bool byClock) {
    Sequencer& s = sequencer ? *sequencer : make();
    const StepTable table = tableOf(steps);
    ASSERT_TRUE(byClock ? s.start(table, RunMode::ByClock) : s.start(table, RunMode::ByTimer));
    ASSERT_TRUE(ui.runUntil([&] { return s.state() == RunState::Loaded; })) << "the run did not end";
    s.waitForClosers();
  }

  std::size_t indexOf(const std::string& entry) const {
    for (std::size_t i = 0; i < log.size(); ++i)
      if (log[i] == entry) return i;
    return log.size();
  }
  // Closer runs on its own thread beside the completion: it comes after the
  // run's last firing and report, once.
  void expectOneCloserAfterTheRun() const {
    EXPECT_EQ(std::count(log.begin(), log.end(), "closer"), 1);
    const std::size_t closer = indexOf("closer");
    ASSERT_LT(closer, log.size());
    const std::size_t lastArm = lastIndexOf("arm"), lastProgress = lastIndexOf("progress");
    if (lastArm < log.size()) {
      EXPECT_LT(lastArm, closer);
    }
    if (lastProgress < log.size()) {
      EXPECT_LT(lastProgress, closer);
    }
  }
  std::size_t lastIndexOf(const std::string& entry) const {
    for (std::size_t i = log.size(); i-- > 0;)
      if (log[i] == entry) return i;
    return log.size();
  }

  TestClock clock;
  UiQueue ui;
  std::unique_ptr<Sequencer> sequencer;
  std::function<void()> armHook;  // runs inside arm, on the worker
  // The run's gap hook when set; each call's times are kept in gaps.
  std::function<std::vector<brevant::Action>(Ticks, Ticks)> gapHook;
  bool withHeartbeat = true;  // false: as brevant-run, which shows no heartbeat
  bool withProgress = true;   // false: as the timeline, which shows nothing
  std::atomic<int> posts{0};  // everything the worker posted

  std::mutex mutex;
  std::vector<Fired> fired;
  std::vector<std::array<int, 4>> arms;
  std::vector<std::int64_t> progress;
  std::vector<Colour> beats;
  std::vector<RunControls> controls;
  std::vector<std::string> log;
  std::vector<std::pair<Ticks, Ticks>> gaps;
  std::thread::id closerThread;
};

// --- When steps fire -------------------------------------------------------

struct FiringCase {
  const char* name;
  bool byClock;
  Ticks start;
  std::vector<Step> steps;
  std::optional<Ticks> stopAt;  // by clock, or a timer run that never ends
  std::vector<Fired> expected;
  RunEnd end;
  std::int64_t stepsDone;
};

void PrintTo(const FiringCase& c, std::ostream* os) { *os << c.name; }

// clang-format off
const FiringCase kFiringCases[] = {
    {"ByClockPastStepFiresNextDay", true, at(0, 12, 0, 5, 300), {{at(0, 12, 0, 0), 1}},
     at(1, 12, 0, 2), {{1, at(1, 12, 0, 0)}}, RunEnd::Stopped, 1},
    {"ByClockStepAtStartSecondFiresOnFirstTick", true, at(0, 8, 0, 0, 400), {{at(0, 8, 0, 0), 2}},
     at(0, 8, 0, 3), {{2, at(0, 8, 0, 0)}}, RunEnd::Stopped, 1},
    {"ByClockMidnightFiresEveryDay", true, at(0, 23, 59, 58), {{at(0, 0, 0, 0), 3}},
     at(2, 0, 0, 2), {{3, at(1, 0, 0, 0)}, {3, at(2, 0, 0, 0)}}, RunEnd::Stopped, 2},
    {"ByTimerZeroFiresOnFirstTickAndTenSecondsLater", false, at(0, 10, 0, 0, 500),
     {{at(0, 0, 0, 0), 1}, {at(0, 0, 0, 10), 2}}, std::nullopt,
     {{1, at(0, 10, 0, 0)}, {2, at(0, 10, 0, 10)}}, RunEnd::ByItself, 2},
    {"ByTimerAcrossMidnight", false, at(0, 23, 59, 50, 200), {{at(0, 0, 0, 20), 4}}, std::nullopt,
     {{4, at(1, 0, 0, 10)}}, RunEnd::ByItself, 1},
    {"TwoStepsAtOneTimeFireInTableOrder", false, at(0, 10, 0, 0),
     {{at(0, 0, 0, 2), 5}, {at(0, 0, 0, 2), 1}}, std::nullopt,
     {{5, at(0, 10, 0, 2)}, {1, at(0, 10, 0, 2)}}, RunEnd::ByItself, 2},
    {"FractionOfASecondNeverFires", false, at(0, 10, 0, 0),
     {{at(0, 0, 0, 1, 500), 1}, {at(0, 0, 0, 2), 2}}, at(0, 10, 1, 0),
     {{2, at(0, 10, 0, 2)}}, RunEnd::Stopped, 1},
    {"OutputOutsideOneToEightCountsButIsNotActedOn", false, at(0, 10, 0, 0),
     {{at(0, 0, 0, 1), 0}, {at(0, 0, 0, 2), 9}, {at(0, 0, 0, 3), 8}, {at(0, 0, 0, 3), -1}},
     std::nullopt, {{8, at(0, 10, 0, 3)}}, RunEnd::ByItself, 4},
};
// clang-format on

// Plays one case and compares what fired, when, and how the run ended.
class FiringFixture : public RunLoopTest {
 protected:
  explicit FiringFixture(Ticks start) : RunLoopTest(start) {}

  void expectFirings(const FiringCase& c) {
    // A run that should end by itself still ends, and fails, if it does not.
    clock.stopAt(c.stopAt ? *c.stopAt : c.start + 3 * brevant::platform::kDay);
    runToEnd(c.steps, c.byClock);
    EXPECT_EQ(fired, c.expected) << show(fired);
    EXPECT_EQ(sequencer->lastRunEnd(), c.end);
    EXPECT_EQ(sequencer->stepsDone(), c.stepsDone);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), c.stepsDone);
  }
};

class FiringTest : public FiringFixture, public ::testing::WithParamInterface<FiringCase> {
 protected:
  FiringTest() : FiringFixture(GetParam().start) {}
};

TEST_P(FiringTest, FiresAtItsSecond) { expectFirings(GetParam()); }

INSTANTIATE_TEST_SUITE_P(RunLoop, FiringTest, ::testing::ValuesIn(kFiringCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Daylight saving: the time of day jumps by an hour while the virtual time
// (the offset-free count, and the times in `expected`) goes on. By timer
// nothing moves; by clock the local time decides, as a clock set would.
struct OffsetChangeCase {
  FiringCase run;
  Ticks changeAt;
  Ticks by;
};

void PrintTo(const OffsetChangeCase& c, std::ostream* os) { *os << c.run.name; }

constexpr Ticks kHour = std::chrono::hours(1);

// clang-format off
const OffsetChangeCase kOffsetChangeCases[] = {
    {{"ByTimerSpringForward", false, at(0, 1, 59, 57),
      {{at(0, 0, 0, 0), 1}, {at(0, 0, 0, 4), 2}, {at(0, 0, 0, 5), 3}}, std::nullopt,
      {{1, at(0, 1, 59, 57)}, {2, at(0, 2, 0, 1)}, {3, at(0, 2, 0, 2)}}, RunEnd::ByItself, 3},
     at(0, 2, 0, 0), kHour},
    {{"ByTimerFallBack", false, at(0, 2, 59, 57),
      {{at(0, 0, 0, 0), 1}, {at(0, 0, 0, 1), 1, brevant::kOff}, {at(0, 0, 0, 4), 2},
       {at(0, 0, 0, 5), 2, brevant::kOff}},
      std::nullopt,
      {{1, at(0, 2, 59, 57)}, {1, at(0, 2, 59, 58)}, {2, at(0, 3, 0, 1)}, {2, at(0, 3, 0, 2)}},
      RunEnd::ByItself, 4},
     at(0, 3, 0, 0), -kHour},
    {{"ByClockSpringSkipsTheMissingHour", true, at(0, 1, 59, 58),
      {{at(0, 1, 59, 59), 1}, {at(0, 2, 30, 0), 2}, {at(0, 3, 0, 0), 3}, {at(0, 3, 0, 1), 4}},
      at(0, 2, 0, 3), {{1, at(0, 1, 59, 59)}, {3, at(0, 2, 0, 0)}, {4, at(0, 2, 0, 1)}},
      RunEnd::Stopped, 3},
     at(0, 2, 0, 0), kHour},
    {{"ByClockFallBackRepeatsTheHour", true, at(0, 2, 59, 58),
      {{at(0, 2, 59, 59), 1}, {at(0, 2, 0, 0), 2}, {at(0, 3, 0, 0), 3}}, at(0, 4, 0, 1),
      {{1, at(0, 2, 59, 59)}, {2, at(0, 3, 0, 0)}, {1, at(0, 3, 59, 59)}, {3, at(0, 4, 0, 0)}},
      RunEnd::Stopped, 4},
     at(0, 3, 0, 0), -kHour},
};
// clang-format on

class OffsetChangeTest : public FiringFixture, public ::testing::WithParamInterface<OffsetChangeCase> {
 protected:
  OffsetChangeTest() : FiringFixture(GetParam().run.start) {}
};

TEST_P(OffsetChangeTest, FiresAtItsSecond) {
  clock.changeOffsetAt(GetParam().changeAt, GetParam().by);
  expectFirings(GetParam().run);
}

INSTANTIATE_TEST_SUITE_P(RunLoop, OffsetChangeTest, ::testing::ValuesIn(kOffsetChangeCases),
                         [](const auto& row) { return std::string(row.param.run.name); });

TEST_F(RunLoopTest, ArmsWithTheStepsFunctionAndTimes) {
  runToEnd({{at(0, 0, 0, 0), 3, brevant::kBlink, 500, 250}, {at(0, 0, 0, 1), 7, brevant::kPulse, 300, 0}}, false);
  const std::vector<std::array<int, 4>> expected{{3, brevant::kBlink, 500, 250}, {7, brevant::kPulse, 300, 0}};
  EXPECT_EQ(arms, expected);
}

// --- How a run ends ----------------------------------------------------------

TEST_F(RunLoopTest, ByTimerEndsAtTheTopOfTheTickAfterTheLastFiringThenCloses) {
  runToEnd({{at(0, 0, 0, 0), 1}, {at(0, 0, 0, 2), 2}}, false);
  // Ticks at +0, +1, +2; the top of the fourth ends the run.
  EXPECT_EQ(progress, (std::vector<std::int64_t>{1, 1, 2}));
  EXPECT_EQ(std::chrono::floor<std::chrono::seconds>(clock.elapsed()), at(0, 10, 0, 3));
  EXPECT_EQ(sequencer->lastRunEnd(), RunEnd::ByItself);

  // Every report before the completion, and closer after the last firing,
  // on a thread of its own.
  const std::size_t completed = indexOf("controls:Ready");
  ASSERT_LT(completed, log.size());
  EXPECT_LT(lastIndexOf("progress"), completed);
  expectOneCloserAfterTheRun();
  EXPECT_NE(closerThread, std::this_thread::get_id());
  EXPECT_NE(closerThread, std::thread::id{});
}

TEST_F(RunLoopTest, EmptyTableByTimerEndsWithoutAProgressReport) {
  runToEnd({}, false);
  EXPECT_TRUE(progress.empty());
  EXPECT_TRUE(beats.empty());
  EXPECT_EQ(sequencer->lastRunEnd(), RunEnd::ByItself);
  std::vector<std::string> states;
  for (const auto& e : log)
    if (e != "closer") states.push_back(e);
  EXPECT_EQ(states, (std::vector<std::string>{"controls:Running by Timer", "controls:Ready"}));
  expectOneCloserAfterTheRun();
}

TEST_F(RunLoopTest, EmptyTableByClockTicksAndReportsZeroUntilStopped) {
  clock.stopAt(at(0, 10, 0, 5));
  runToEnd({}, true);
  EXPECT_EQ(progress, (std::vector<std::int64_t>(5, 0)));
  EXPECT_EQ(beats.size(), 5u);
  EXPECT_EQ(sequencer->lastRunEnd(), RunEnd::Stopped);
  expectOneCloserAfterTheRun();
}

TEST_F(RunLoopTest, AFailureInsideTheLoopEndsTheRunLikeAnyOther) {
  armHook = [] { throw std::runtime_error("board gone"); };
  runToEnd({{at(0, 0, 0, 1), 1}, {at(0, 0, 0, 5), 2}}, false);
  EXPECT_EQ(sequencer->lastRunEnd(), RunEnd::Failed);
  EXPECT_EQ(sequencer->state(), RunState::Loaded);
  expectOneCloserAfterTheRun();
}

// --- The clock changes under the run ----------------------------------------

TEST_F(RunLoopTest, ClockSetBackRepeatsSecondsAndSetForwardSkipsThem) {
  // Steps on every second from 10:00:01 to 10:00:08, one output each.
  std::vector<Step> steps;
  for (int s = 1; s <= 8; ++s) steps.push_back({at(0, 10, 0, s), s});
  bool setBack = false, setForward = false;
  clock.onSleep([&](TestClock& c, StopRequest&) {
    const auto now = std::chrono::floor<std::chrono::seconds>(c.elapsed());
    if (now == at(0, 10, 0, 4) && !setBack) {
      setBack = true;
      c.set(at(0, 10, 0, 2, 500));  // 2, 3 and 4 come again
      return true;
    }
    if (now == at(0, 10, 0, 5) && !setForward) {
      setForward = true;
      c.set(at(0, 10, 0, 7, 200));  // 6 is passed over
      return true;
    }
    return false;
  });
  clock.stopAt(at(0, 10, 0, 10));
  runToEnd(steps, true);
  std::vector<int> bits;
  for (const auto& f : fired) bits.push_back(f.bitNr);
  EXPECT_EQ(bits, (std::vector<int>{1, 2, 3, 4, 2, 3, 4, 5, 7, 8})) << show(fired);
}

TEST_F(RunLoopTest, ATickThatOverrunsItsSecondDoesNotSleep) {
  // The firing at +1 takes 2.2 s: the next tick comes at once, in +3, and
  // fires the step of +2 it passed over beside its own.
  armHook = [this] {
    if (std::chrono::floor<std::chrono::seconds>(clock.elapsed()) == at(0, 10, 0, 1))
      clock.advance(std::chrono::milliseconds(2200));
  };
  clock.stopAt(at(0, 10, 0, 9));
  runToEnd({{at(0, 0, 0, 1), 1}, {at(0, 0, 0, 2), 2}, {at(0, 0, 0, 3), 3}}, false);
  EXPECT_EQ(fired, (std::vector<Fired>{{1, at(0, 10, 0, 1)}, {2, at(0, 10, 0, 3)}, {3, at(0, 10, 0, 3)}}))
      << show(fired);
  // Ticks +0, +1, +3; sleeps after +0 and +3; the top of +4 ends the run.
  EXPECT_EQ(progress, (std::vector<std::int64_t>{0, 1, 3}));
  EXPECT_EQ(clock.sleeps(), 2);
  EXPECT_EQ(sequencer->lastRunEnd(), RunEnd::ByItself);
}

// --- Gaps: a stalled process, a clock set ------------------------------------

// At the first sleep after the tick of virtual second `after`, the clock
// reads `to` and the sleep ends at once: a process stopped and continued
// looks the same as a clock set, to the run and to the wall clock.
struct Jump {
  Ticks after;
  Ticks to;
};

struct GapCase {
  FiringCase run;
  std::vector<Jump> jumps;
};

void PrintTo(const GapCase& c, std::ostream* os) { *os << c.run.name; }

// clang-format off
const GapCase kGapCases[] = {
    {{"ByTimerOneSecondPassedOverFiresWithTheNext", false, at(0, 10, 0, 0),
      {{at(0, 0, 0, 0), 1}, {at(0, 0, 0, 1), 2}, {at(0, 0, 0, 2), 3}, {at(0, 0, 0, 3), 1, brevant::kOff}},
      std::nullopt, {{1, at(0, 10, 0, 0)}, {2, at(0, 10, 0, 2)}, {3, at(0, 10, 0, 2)}, {1, at(0, 10, 0, 3)}},
      RunEnd::ByItself, 4},
     {{at(0, 10, 0, 0), at(0, 10, 0, 2, 300)}}},
    {{"ByTimerSecondsPassedOverFireAtOnceInTableOrder", false, at(0, 10, 0, 0),
      {{at(0, 0, 0, 0), 1}, {at(0, 0, 0, 5), 2}, {at(0, 0, 0, 3), 3}, {at(0, 0, 0, 4), 4}, {at(0, 0, 0, 8), 5}},
      std::nullopt,
      {{1, at(0, 10, 0, 0)}, {2, at(0, 10, 0, 6)}, {3, at(0, 10, 0, 6)}, {4, at(0, 10, 0, 6)}, {5, at(0, 10, 0, 8)}},
      RunEnd::ByItself, 5},
     {{at(0, 10, 0, 1), at(0, 10, 0, 6, 500)}}},
    {{"ByTimerStallPastTheLastStepEndsByItself", false, at(0, 10, 0, 0),
      {{at(0, 0, 0, 0), 1}, {at(0, 0, 0, 5), 1, brevant::kOff}}, std::nullopt,
      {{1, at(0, 10, 0, 0)}, {1, at(0, 10, 0, 7)}}, RunEnd::ByItself, 2},
     {{at(0, 10, 0, 4), at(0, 10, 0, 7, 200)}}},
    {{"ByTimerStallAcrossMidnight", false, at(0, 23, 59, 58),
      {{at(0, 0, 0, 0), 1}, {at(0, 0, 0, 4), 2}, {at(0, 0, 0, 6), 3}}, std::nullopt,
      {{1, at(0, 23, 59, 58)}, {2, at(1, 0, 0, 3)}, {3, at(1, 0, 0, 4)}}, RunEnd::ByItself, 3},
     {{at(0, 23, 59, 59), at(1, 0, 0, 3, 100)}}},
    {{"ByTimerClockSetForwardFiresWhatItPassedOver", false, at(0, 10, 0, 0),
      {{at(0, 0, 0, 0), 1}, {at(0, 0, 0, 10), 2}, {at(0, 1, 0, 5), 3}}, std::nullopt,
      {{1, at(0, 10, 0, 0)}, {2, at(0, 11, 0, 0)}, {3, at(0, 11, 0, 5)}}, RunEnd::ByItself, 3},
     {{at(0, 10, 0, 1), at(0, 11, 0, 0, 200)}}},
    // Set back, the time since the start goes on from where it was: no
    // step fires twice, and none waits for the clock to come round again.
    {{"ByTimerClockSetBackRefiresNothing", false, at(0, 10, 0, 0),
      {{at(0, 0, 0, 0), 1}, {at(0, 0, 0, 2), 2}, {at(0, 0, 0, 4), 3}}, std::nullopt,
      {{1, at(0, 10, 0, 0)}, {2, at(0, 10, 0, 2)}, {3, at(0, 10, 0, 1)}}, RunEnd::ByItself, 3},
     {{at(0, 10, 0, 3), at(0, 10, 0, 0, 500)}}},
    {{"ByTimerClockSetBackBeforeTheStart", false, at(0, 10, 0, 0),
      {{at(0, 0, 0, 0), 1}, {at(0, 0, 0, 3), 2}}, std::nullopt,
      {{1, at(0, 10, 0, 0)}, {2, at(0, 9, 0, 2)}}, RunEnd::ByItself, 2},
     {{at(0, 10, 0, 1), at(0, 9, 0, 0, 500)}}},
    {{"ByTimerSetBackThenStalledFiresOnlyWhatIsNew", false, at(0, 10, 0, 0),
      {{at(0, 0, 0, 0), 1}, {at(0, 0, 0, 2), 2}, {at(0, 0, 0, 5), 3}, {at(0, 0, 0, 6), 4}}, std::nullopt,
      {{1, at(0, 10, 0, 0)}, {2, at(0, 10, 0, 2)}, {3, at(0, 10, 0, 3)}, {4, at(0, 10, 0, 4)}},
      RunEnd::ByItself, 4},
     {{at(0, 10, 0, 3), at(0, 10, 0, 1, 500)}, {at(0, 10, 0, 1), at(0, 10, 0, 3, 100)}}},
    // By clock the seconds passed over are not evaluated.
    {{"ByClockGapPassesOverItsSeconds", true, at(0, 10, 0, 0),
      {{at(0, 10, 0, 1), 1}, {at(0, 10, 0, 2), 2}, {at(0, 10, 0, 3), 3}}, at(0, 10, 0, 6),
      {{1, at(0, 10, 0, 1)}, {3, at(0, 10, 0, 3)}}, RunEnd::Stopped, 2},
     {{at(0, 10, 0, 1), at(0, 10, 0, 3, 400)}}},
};
// clang-format on

class GapTest : public FiringFixture, public ::testing::WithParamInterface<GapCase> {
 protected:
  GapTest() : FiringFixture(GetParam().run.start) {}
};

// The clock jumps as `jumps` say, each at the first sleep after its tick.
void jumpAt(TestClock& clock, const std::vector<Jump>& jumps) {
  // The clock copies its hook for each sleep: the jumps left are shared.
  auto pending = std::make_shared<std::deque<Jump>>(jumps.begin(), jumps.end());
  clock.onSleep([pending](TestClock& c, StopRequest&) {
    if (pending->empty() || std::chrono::floor<std::chrono::seconds>(c.elapsed()) != pending->front().after)
      return false;
    c.set(pending->front().to);
    pending->pop_front();
    return true;
  });
}

TEST_P(GapTest, FiresWhatItsRuleSays) {
  jumpAt(clock, GetParam().jumps);
  expectFirings(GetParam().run);
}

INSTANTIATE_TEST_SUITE_P(RunLoop, GapTest, ::testing::ValuesIn(kGapCases),
                         [](const auto& row) { return std::string(row.param.run.name); });

// By clock with a gap hook: which gaps it hears, as times of day of the
// last tick and of this one, and that what it returns is armed before the
// tick's own steps and is not counted. The hook always turns output 7 off.
struct GapHookCase {
  GapCase gap;
  std::vector<std::pair<Ticks, Ticks>> heard;
  std::optional<std::pair<Ticks, Ticks>> offsetChange;  // when, by
};

void PrintTo(const GapHookCase& c, std::ostream* os) { *os << c.gap.run.name; }

constexpr Ticks kSecond = std::chrono::seconds(1);

// clang-format off
const GapHookCase kGapHookCases[] = {
    {{{"NoGapHearsNothing", true, at(0, 10, 0, 0), {{at(0, 10, 0, 2), 1}}, at(0, 10, 0, 4),
       {{1, at(0, 10, 0, 2)}}, RunEnd::Stopped, 1},
      {}},
     {}, std::nullopt},
    {{{"ForwardByMinutesPastAnOff", true, at(0, 10, 0, 0),
       {{at(0, 10, 0, 1), 1}, {at(0, 10, 2, 0), 1, brevant::kOff}, {at(0, 10, 5, 0), 2}}, at(0, 10, 5, 2),
       {{1, at(0, 10, 0, 1)}, {7, at(0, 10, 5, 0)}, {2, at(0, 10, 5, 0)}}, RunEnd::Stopped, 2},
      {{at(0, 10, 0, 1), at(0, 10, 5, 0, 300)}}},
     {{at(0, 10, 0, 1), at(0, 10, 5, 0)}}, std::nullopt},
    {{{"OneSecondPassedOver", true, at(0, 10, 0, 0), {}, at(0, 10, 0, 5),
       {{7, at(0, 10, 0, 3)}}, RunEnd::Stopped, 0},
      {{at(0, 10, 0, 1), at(0, 10, 0, 3, 100)}}},
     {{at(0, 10, 0, 1), at(0, 10, 0, 3)}}, std::nullopt},
    // The last tick was yesterday: `from` is below 0.
    {{{"PastMidnight", true, at(0, 23, 59, 57), {{at(0, 0, 2, 0), 3}}, at(1, 0, 2, 2),
       {{7, at(1, 0, 2, 0)}, {3, at(1, 0, 2, 0)}}, RunEnd::Stopped, 1},
      {{at(0, 23, 59, 58), at(1, 0, 2, 0, 100)}}},
     {{-2 * kSecond, at(0, 0, 2, 0)}}, std::nullopt},
    {{{"ADayAndMore", true, at(0, 10, 0, 0), {}, at(2, 11, 0, 2),
       {{7, at(2, 11, 0, 0)}}, RunEnd::Stopped, 0},
      {{at(0, 10, 0, 1), at(2, 11, 0, 0, 100)}}},
     {{at(0, 10, 0, 1) - 2 * brevant::platform::kDay, at(0, 11, 0, 0)}}, std::nullopt},
    // Set back, the seconds come again: nothing was passed over.
    {{{"ClockSetBackIsNoGap", true, at(0, 10, 0, 0), {{at(0, 9, 59, 59), 4}}, at(0, 10, 0, 4),
       {{4, at(0, 9, 59, 59)}}, RunEnd::Stopped, 1},
      {{at(0, 10, 0, 2), at(0, 9, 59, 58, 500)}}},
     {}, std::nullopt},
    {{{"SetBackAcrossMidnightIsNoGap", true, at(1, 0, 0, 1), {}, at(1, 0, 0, 3),
       {}, RunEnd::Stopped, 0},
      {{at(1, 0, 0, 2), at(0, 23, 59, 50, 500)}}},
     {}, std::nullopt},
    // Spring forward: the hour that never comes is passed over; autumn
    // repeats one, which is no gap.
    {{{"SpringForwardIsAGap", true, at(0, 1, 59, 58), {}, at(0, 2, 0, 2),
       {{7, at(0, 2, 0, 0)}}, RunEnd::Stopped, 0},
      {}},
     {{at(0, 1, 59, 59), at(0, 3, 0, 0)}}, std::make_pair(at(0, 2, 0, 0), kHour)},
    {{{"FallBackIsNoGap", true, at(0, 2, 59, 58), {}, at(0, 3, 0, 2),
       {}, RunEnd::Stopped, 0},
      {}},
     {}, std::make_pair(at(0, 3, 0, 0), -kHour)},
};
// clang-format on

class GapHookTest : public FiringFixture, public ::testing::WithParamInterface<GapHookCase> {
 protected:
  GapHookTest() : FiringFixture(GetParam().gap.run.start) {}
};

TEST_P(GapHookTest, HearsEachGapAndArmsWhatItReturnsFirst) {
  const GapHookCase& c = GetParam();
  if (c.offsetChange) clock.changeOffsetAt(c.offsetChange->first, c.offsetChange->second);
  jumpAt(clock, c.gap.jumps);
  gapHook = [](Ticks, Ticks) { return std::vector<brevant::Action>{{brevant::kOff, 7, 0, 0}}; };
  expectFirings(c.gap.run);
  EXPECT_EQ(gaps, c.heard);
}

INSTANTIATE_TEST_SUITE_P(RunLoop, GapHookTest, ::testing::ValuesIn(kGapHookCases),
                         [](const auto& row) { return std::string(row.param.gap.run.name); });

// --- Stopping -----------------------------------------------------------------

TEST_F(RunLoopTest, StopDuringTheWaitEndsTheLoopAtOnce) {
  Sequencer& s = make();
  clock.blockSleeps();
  ASSERT_TRUE(s.start(tableOf({{at(0, 11, 0, 0), 1}}), RunMode::ByClock));
  ASSERT_TRUE(clock.waitUntilBlocked());
  s.stop();
  EXPECT_EQ(s.state(), RunState::Stopping);
  ASSERT_TRUE(ui.runUntil([&] { return s.state() == RunState::Loaded; }));
  s.waitForClosers();
  EXPECT_FALSE(clock.guardExpired()) << "the stop did not end the sleep";
  EXPECT_EQ(s.lastRunEnd(), RunEnd::Stopped);
  const std::vector<std::string> statuses{"Running by Clock", "Stopping...", "Ready"};
  ASSERT_EQ(controls.size(), statuses.size());
  for (std::size_t i = 0; i < statuses.size(); ++i) EXPECT_EQ(controls[i].status.text, statuses[i]);
  expectOneCloserAfterTheRun();
}

class StopInAGroupTest : public RunLoopTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StopInAGroupTest, AStopBetweenTheStepsOfATickEndsTheRunThere) {
  const bool byClock = GetParam();
  Sequencer& s = make();
  // Many steps of one second; the stop arrives while the third fires.
  armHook = [&] {
    if (arms.size() == 3) s.requestCancel();
  };
  std::vector<Step> steps(1000, Step{byClock ? at(0, 10, 0, 1) : at(0, 0, 0, 1), 1, brevant::kBlink, 100, 100});
  steps.push_back({byClock ? at(0, 10, 0, 2) : at(0, 0, 0, 2), 2});
  const StepTable table = tableOf(steps);
  ASSERT_TRUE(byClock ? s.start(table, RunMode::ByClock) : s.start(table, RunMode::ByTimer));
  ASSERT_TRUE(ui.runUntil([&] { return s.state() == RunState::Loaded; }));
  s.waitForClosers();
  EXPECT_EQ(fired.size(), 3u);
  EXPECT_EQ(s.stepsDone(), 3);
  // The last report shows what fired, before the closer.
  EXPECT_EQ(progress, (std::vector<std::int64_t>{0, 3}));
  EXPECT_EQ(beats.size(), 1u);
  EXPECT_EQ(s.lastRunEnd(), RunEnd::Stopped);
  expectOneCloserAfterTheRun();
}

INSTANTIATE_TEST_SUITE_P(RunLoop, StopInAGroupTest, ::testing::Bool(),
                         [](const auto& row) { return std::string(row.param ? "ByClock" : "ByTimer"); });

TEST_F(RunLoopTest, StoppingKeepsItsColoursAgainstALateHeartbeat) {
  Sequencer& s = make();
  // The worker's first report is queued before the UI thread handles STOP.
  clock.blockSleeps();
  ASSERT_TRUE(s.start(tableOf({}), RunMode::ByClock));
  ASSERT_TRUE(clock.waitUntilBlocked());
  s.stop();
  ASSERT_TRUE(ui.runUntil([&] { return s.state() == RunState::Loaded; }));
  s.waitForClosers();
  EXPECT_EQ(progress, (std::vector<std::int64_t>{0}));
  EXPECT_TRUE(beats.empty());
}

// --- Heartbeat and state --------------------------------------------------------

struct PostCase {
  const char* name;
  bool heartbeat, progress;
  std::vector<std::int64_t> shown;  // the counts the UI thread is told
};

class ProgressPostTest : public RunLoopTest, public ::testing::WithParamInterface<PostCase> {};

// Six ticks, steps at the second and the fourth: the UI thread wakes for a
// heartbeat or a count that moved, and for nothing else but the completion.
TEST_P(ProgressPostTest, ATickPostsOnlyWhatSomeoneHears) {
  const PostCase& c = GetParam();
  withHeartbeat = c.heartbeat;
  withProgress = c.progress;
  clock.stopAt(at(0, 10, 0, 6));
  runToEnd({{at(0, 10, 0, 1), 1}, {at(0, 10, 0, 3), 2}}, true);
  EXPECT_EQ(progress, c.shown);
  EXPECT_EQ(beats.size(), c.heartbeat ? 6u : 0u);
  const int tickPosts = c.heartbeat ? 6 : c.progress ? static_cast<int>(c.shown.size()) : 0;
  EXPECT_EQ(posts.load(), tickPosts + 1);  // and the completion
  EXPECT_EQ(sequencer->stepsDone(), 2);
}

INSTANTIATE_TEST_SUITE_P(Observers, ProgressPostTest,
                         ::testing::Values(PostCase{"HeartbeatEveryTick", true, true, {0, 1, 1, 2, 2, 2}},
                                           PostCase{"CountOnlyWhenItMoves", false, true, {0, 1, 2}},
                                           PostCase{"NothingWhenNoOneListens", false, false, {}}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(RunLoopTest, HeartbeatAlternatesStartingWithLime) {
  clock.stopAt(at(0, 10, 0, 5));
  runToEnd({}, true);
  EXPECT_EQ(beats,
            (std::vector<Colour>{colours::Lime, colours::LimeGreen, colours::Lime, colours::LimeGreen, colours::Lime}));
}

TEST_F(RunLoopTest, RunsOnlyWhenLoadedAndIdleAndEachRunCountsFromZero) {
  Sequencer& s = make();
  s.setFileLoaded(false);
  EXPECT_FALSE(s.start(tableOf({{at(0, 0, 0, 0), 1}}), RunMode::ByTimer));
  EXPECT_EQ(s.state(), RunState::NoFile);
  s.setFileLoaded(true);

  clock.blockSleeps();
  ASSERT_TRUE(s.start(tableOf({{at(0, 10, 0, 0), 1}, {at(0, 10, 0, 0), 2}}), RunMode::ByClock));
  EXPECT_FALSE(s.start(tableOf({}), RunMode::ByTimer));  // one run at a time
  s.setFileLoaded(false);                                // no effect while running
  EXPECT_EQ(s.state(), RunState::RunningByClock);
  ASSERT_TRUE(clock.waitUntilBlocked());
  s.stop();
  ASSERT_TRUE(ui.runUntil([&] { return s.state() == RunState::Loaded; }));
  s.waitForClosers();
  EXPECT_EQ(s.stepsDone(), 2);

  clock.blockSleeps(false);
  clock.set(at(0, 10, 0, 0));
  ASSERT_TRUE(s.start(tableOf({{at(0, 0, 0, 0), 3}}), RunMode::ByTimer));
  EXPECT_EQ(s.state(), RunState::RunningByTimer);
  ASSERT_TRUE(ui.runUntil([&] { return s.state() == RunState::Loaded; }));
  s.waitForClosers();
  EXPECT_EQ(s.stepsDone(), 1);
  EXPECT_EQ(s.lastRunEnd(), RunEnd::ByItself);
}

TEST_F(RunLoopTest, ANewRunWaitsForTheLastRunsCloser) {
  std::mutex gate;
  std::condition_variable gateOpened, armed;
  bool open = false;
  brevant::RunBindings b;
  b.arm = [&](const brevant::Action& a) {
    std::lock_guard lock(mutex);
    log.push_back("arm" + std::to_string(a.bitNr));
    armed.notify_all();
  };
  b.closer = [&] {
    {
      std::unique_lock lock(gate);
      gateOpened.wait(lock, [&] { return open; });
    }
    std::lock_guard lock(mutex);
    log.push_back("closer");
  };
  b.post = [this](std::function<void()> fn) { ui.post(std::move(fn)); };
  sequencer = std::make_unique<Sequencer>(clock, std::move(b), brevant::RunObserver{});
  Sequencer& s = *sequencer;
  s.setFileLoaded(true);

  ASSERT_TRUE(s.start(tableOf({{at(0, 0, 0, 0), 1}}), RunMode::ByTimer));
  ASSERT_TRUE(ui.runUntil([&] { return s.state() == RunState::Loaded; }));
  // The first closer is held; the second run must not arm before it ends.
  ASSERT_TRUE(s.start(tableOf({{at(0, 0, 0, 0), 2}}), RunMode::ByTimer));
  {
    std::unique_lock lock(mutex);
    armed.wait_for(lock, std::chrono::milliseconds(200), [&] { return log.size() >= 2; });
  }
  {
    std::lock_guard lock(gate);
    open = true;
  }
  gateOpened.notify_all();
  ASSERT_TRUE(ui.runUntil([&] { return s.state() == RunState::Loaded; }));
  s.waitForClosers();
  EXPECT_EQ(log, (std::vector<std::string>{"arm1", "closer", "arm2", "closer"}));
}

}  // namespace

namespace {

TEST(WallClock, SleepEndsAtTheNextSecondOrAtOnceOnAStop) {
  auto clock = brevant::platform::makeWallClock();
  StopRequest stop;
  const int before = clock->now().second();
  ASSERT_FALSE(clock->sleepUntilNextSecond(stop));
  const brevant::platform::ClockReading woke = clock->now();
  EXPECT_NE(woke.second(), before) << "woke before the boundary";

  // Just past a boundary, a stop 20 ms later ends the sleep long before the next.
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop.request();
  });
  EXPECT_TRUE(clock->sleepUntilNextSecond(stop));
  EXPECT_EQ(clock->now().second(), woke.second());
  stopper.join();
  EXPECT_TRUE(clock->sleepUntilNextSecond(stop));  // already stopped: no sleep
}

}  // namespace
