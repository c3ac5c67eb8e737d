/*
 * Tests InputPoller against a fake card, hand-fired timers and a temporary folder. A tick reads a
 * report into the card's record, shows the reading and only then writes the log file. Start and
 * counter resets skip the read and show through `here`, while ticks show through `fromTick`, whose
 * false result stops the write. PollerTest holds the shared fakes, CounterReset runs one scenario
 * for both counters, and WindowShowTest swaps in the window's way of showing, with FakeUiThread
 * playing the UI thread. One test uses real pool timers to check what a concurrent reader of the
 * file sees.
 */
#include "inputs/poller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <thread>

#include "card/card.h"
#include "inputs/log_writer.h"
#include "inputs/temp_dir.h"
#include "support/manual_timers.h"
#include "support/recording_transport.h"

namespace brevant {
namespace {

using testing_support::Bytes;
using testing_support::readFile;

// The input report 00 11 7F 80 FF 34 12 00 01: inputs 1 and 3, analog 128
// and 255, counters 4660 and 256.
const Bytes kReport = {0x00, 0x11, 0x7F, 0x80, 0xFF, 0x34, 0x12, 0x00, 0x01};
const InputReading kReading{0x11, 4660, 256, 128, 255};

// Builds a board report in the layout of kReport. Each counter goes low byte first: 4660 is
// 0x1234, so it is sent as 0x34 and then 0x12. The casts are there because a braced list rejects a
// non-constant int where an unsigned is wanted.
Bytes report(int digs, int ctr1, int ctr2, int ana1, int ana2) {
  const auto u = [](int v) { return static_cast<unsigned>(v); };
  return {0, u(digs), 0, u(ana1), u(ana2), u(ctr1 & 0xFF), u(ctr1 >> 8), u(ctr2 & 0xFF), u(ctr2 >> 8)};
}

InputDisplay displayOf(const InputReading& r) { return InputLights(r); }

// The displays a poller showed, from any thread.
class Shown {
 public:
  // Ticks may show from a pool or UI thread while the test thread looks on, so the list is touched
  // only under mutex_.
  void add(const InputDisplay& d) {
    std::lock_guard lock(mutex_);
    shown_.push_back(d);
  }
  // Returns a copy made under the lock, so a caller can index it while another thread goes on
  // adding.
  std::vector<InputDisplay> all() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }
  // Takes the lock through all(), so it must not be called with mutex_ already held.
  std::size_t count() const { return all().size(); }
  // InputLights as the window binds it: records the display of the values.
  delFunct5 recorder() {
    // The function keeps a pointer to this Shown, which must therefore outlive every poller that
    // was given it.
    return [this](const InputReading& r) { add(InputLights(r)); };
  }

 private:
  mutable std::mutex mutex_;
  std::vector<InputDisplay> shown_;
};

class PollerTest : public ::testing::Test {
 protected:
  // Index of the poller's timer in the factory: the first one made. It holds as long as a test
  // that looks at the timer builds one poller and nothing else that asks for a timer.
  static constexpr std::size_t kPollTimer = 0;

  // Keeps the two ways of showing in separate lists, so a test can tell a display made by start or
  // a reset from one made by a tick. Clearing tickCanShow makes fromTick report failure and record
  // nothing.
  InputShow recordingShow() {
    InputShow s;
    s.here = shownHere.recorder();
    s.fromTick = [this](const InputReading& r) {
      if (!tickCanShow) return false;
      shownFromTick.add(displayOf(r));
      return true;
    };
    return s;
  }
  // The fixture owns the card, timers and folder. The poller is held by the test body, so it is
  // destroyed before any of them.
  std::unique_ptr<InputPoller> makePoller(int pollTime = 1000) {
    return std::make_unique<InputPoller>(card, timers, recordingShow(), pollTime, dir.str());
  }
  std::string logText() const { return readFile(dir.path() / "CARD0-INS.txt"); }
  bool logExists() const { return std::filesystem::exists(dir.path() / "CARD0-INS.txt"); }
  void removeLog() { std::filesystem::remove(dir.path() / "CARD0-INS.txt"); }

  testing_support::CardFixture card;
  testing_support::ManualTimerFactory timers;
  testing_support::TempDir dir;
  Shown shownHere, shownFromTick;
  std::atomic<bool> tickCanShow{true};
};

TEST_F(PollerTest, StartShowsAndWritesTheRecordThenPollsOnePeriodLater) {
  // The record is filled by hand and no report is queued, so the values shown can come only from
  // the record itself.
  card._card.digIns = 0x11;
  card._card.ctr1 = 4660;
  card._card.ctr2 = 256;
  card._card.anaIn1 = 128;
  card._card.anaIn2 = 255;
  auto poller = makePoller(250);
  EXPECT_FALSE(timers.info(kPollTimer).running);  // nothing before start

  poller->start();
  ASSERT_EQ(shownHere.count(), 1u);
  EXPECT_EQ(shownHere.all()[0], displayOf(kReading));
  EXPECT_EQ(logText(), logFileText(kReading));
  EXPECT_EQ(card.device.reads(), 0);  // start shows what the start-up read left

  const auto t = timers.info(kPollTimer);
  EXPECT_TRUE(t.repeating);
  EXPECT_TRUE(t.running);
  EXPECT_EQ(t.interval, 250);
}

TEST_F(PollerTest, ATickReadsShowsThenWrites) {
  card.device.queueRead(kReport);
  // Starts as true so that the test also fails if the display is never called.
  bool writtenBeforeShown = true;
  InputShow checking;
  checking.fromTick = [&](const InputReading& r) {
    writtenBeforeShown = logExists();  // the file must wait for the display
    shownFromTick.add(displayOf(r));
    return true;
  };
  InputPoller poller(card, timers, checking, 1000, dir.str());
  poller.tmrDoInputsElapsed();
  EXPECT_FALSE(writtenBeforeShown);
  ASSERT_EQ(shownFromTick.count(), 1u);
  EXPECT_EQ(shownFromTick.all()[0], displayOf(kReading));
  EXPECT_EQ(logText(), "1\r\n0\r\n1\r\n0\r\n0\r\n4660\r\n256\r\n128\r\n255\r\n");
  EXPECT_EQ(card.device.reads(), 1);
  EXPECT_TRUE(card.device.written().empty());  // polling sends nothing
}

// One queued report serves both ticks, as the fake gives its last report again. Removing the file
// in between proves that the second tick wrote it, since the text alone would look the same either
// way.
TEST_F(PollerTest, AnUnchangedReadingIsShownAndWrittenAgain) {
  card.device.queueRead(kReport);
  auto poller = makePoller();
  poller->start();
  ASSERT_TRUE(timers.fire(kPollTimer));
  removeLog();
  ASSERT_TRUE(timers.fire(kPollTimer));
  EXPECT_EQ(shownFromTick.count(), 2u);
  EXPECT_EQ(logText(), logFileText(kReading));
}

TEST_F(PollerTest, AFailedReadKeepsTheLastReadingShownAndWritten) {
  card.device.queueRead(kReport);
  // The failed reads in between do not use this report up. It is still next in the queue when
  // reading works again.
  card.device.queueRead(report(0, 5, 6, 7, 8));  // what the board says once it is back
  auto poller = makePoller();
  poller->start();
  ASSERT_TRUE(timers.fire(kPollTimer));

  card.device.failReads = true;  // unplugged
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(timers.fire(kPollTimer));
  // One good read and three failed ones: the fake counts attempts, so 4 shows that each tick still
  // tried the board.
  EXPECT_EQ(card.device.reads(), 4);
  EXPECT_EQ(shownFromTick.count(), 1u);
  EXPECT_EQ(logText(), logFileText(kReading));
  EXPECT_TRUE(timers.info(kPollTimer).running);  // polling goes on

  card.device.failReads = false;  // back
  ASSERT_TRUE(timers.fire(kPollTimer));
  EXPECT_EQ(shownFromTick.count(), 2u);
  EXPECT_EQ(logText(), logFileText({0, 5, 6, 7, 8}));
}

TEST_F(PollerTest, AReadingThatCannotBeShownIsNotWritten) {
  card.device.queueRead(kReport);
  auto poller = makePoller();
  poller->start();
  // Start has already written the file. With it removed, a file found later can only come from a
  // tick.
  removeLog();
  tickCanShow = false;
  ASSERT_TRUE(timers.fire(kPollTimer));
  EXPECT_FALSE(logExists());
  EXPECT_TRUE(timers.info(kPollTimer).running);

  tickCanShow = true;  // the next tick goes through
  ASSERT_TRUE(timers.fire(kPollTimer));
  EXPECT_EQ(logText(), logFileText(kReading));
}

TEST_F(PollerTest, WithoutADisplayEveryReadIsWritten) {
  card.device.queueRead(kReport);
  InputPoller poller(card, timers, showNothing(), 1000, dir.str());
  poller.start();
  ASSERT_TRUE(timers.fire(kPollTimer));
  EXPECT_EQ(logText(), logFileText(kReading));
}

// A new period set before start is only remembered, and start then uses it. Set while running, it
// restarts the timer, so the next tick comes a full new period after the change.
TEST_F(PollerTest, APeriodChangeRestartsTheCountdown) {
  auto poller = makePoller(1000);
  poller->setPollInterval(300);  // before start: no restart, nothing started
  EXPECT_FALSE(timers.info(kPollTimer).running);
  EXPECT_EQ(timers.info(kPollTimer).restarts, 0);

  poller->start();
  EXPECT_EQ(timers.info(kPollTimer).interval, 300);
  poller->setPollInterval(700);
  const auto t = timers.info(kPollTimer);
  EXPECT_TRUE(t.running);
  EXPECT_EQ(t.interval, 700);
  EXPECT_EQ(t.restarts, 1);
  EXPECT_EQ(poller->inputPollTime(), 700);
}

// The limits are 100 and 999999 milliseconds: 0 is raised to the lower one and 5000000 is cut to
// the upper one.
TEST_F(PollerTest, APollTimeOutsideTheBoxsRangeIsBroughtIntoIt) {
  EXPECT_EQ(makePoller(0)->inputPollTime(), 100);
  EXPECT_EQ(makePoller(5000000)->inputPollTime(), 999999);
}

struct ResetCase {
  int counter;
  int code;
  std::size_t logLine;  // 0-based line of that counter in the log file
};

// PollerTest is already a gtest Test, so only the parameter interface is added. TestWithParam
// would bring in a second Test base.
class CounterReset : public PollerTest, public ::testing::WithParamInterface<ResetCase> {};

// Returns line n, counted from 0, without its CR LF. It skips n line ends and cuts at the next
// one: in "1\r\n0\r\n" with n = 1, `at` moves to 3 and the result is "0". The text must contain
// that line with its line end, because the search results are used unchecked.
std::string lineOf(const std::string& text, std::size_t n) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < n; ++i) at = text.find("\r\n", at) + 2;
  return text.substr(at, text.find("\r\n", at) - at);
}

TEST_P(CounterReset, ShowsZeroAtOnceAndTheBoardsValueAtTheNextTick) {
  const auto c = GetParam();
  // Both counters get the same value, so the checks can swap them by parameter: the one reset must
  // change and the other must still say 57. The second report has 3, not 0, to show that the next
  // tick takes the board's value again.
  card.device.queueRead(report(0x11, 57, 57, 128, 255));
  card.device.queueRead(report(0x11, 3, 3, 128, 255));
  card._card.digOuts = 0x0A;
  auto poller = makePoller();
  poller->start();
  ASSERT_TRUE(timers.fire(kPollTimer));

  poller->resetCounter(c.counter);
  const auto written = card.device.written();
  ASSERT_EQ(written.size(), 1u);
  // The reset report also carries the current output bits, here 0x0A, next to the code, so
  // resetting a counter does not switch the outputs.
  EXPECT_EQ(written[0], (Bytes{0x00, static_cast<unsigned>(c.code), 0x0A, 0, 0, 0, 0, 0x10, 0x10}));
  ASSERT_EQ(shownHere.count(), 2u);  // start, then the reset
  const InputDisplay afterReset = shownHere.all()[1];
  EXPECT_EQ(c.counter == 1 ? afterReset.ctrVal1 : afterReset.ctrVal2, "0");
  EXPECT_EQ(c.counter == 1 ? afterReset.ctrVal2 : afterReset.ctrVal1, "57");  // the other keeps its value
  EXPECT_EQ(lineOf(logText(), c.logLine), "0");
  // The counter lines are 5 and 6, which add up to 11, so 11 minus one of them gives the other.
  EXPECT_EQ(lineOf(logText(), 11 - c.logLine), "57");

  ASSERT_TRUE(timers.fire(kPollTimer));
  const InputDisplay next = shownFromTick.all().back();
  EXPECT_EQ(c.counter == 1 ? next.ctrVal1 : next.ctrVal2, "3");
  EXPECT_EQ(lineOf(logText(), c.logLine), "3");
}

INSTANTIATE_TEST_SUITE_P(Counters, CounterReset, ::testing::Values(ResetCase{1, 3, 5}, ResetCase{2, 4, 6}),
                         [](const auto& row) { return "Counter" + std::to_string(row.param.counter); });

TEST_F(PollerTest, AResetHoldsTheCardLockThroughDisplayAndWrite) {
  bool lockFreeDuringShow = true;
  InputShow s;
  s.here = [&](const InputReading&) {
    // The lock is tried from a second thread, because a try by the thread that holds it would
    // prove nothing: it is undefined for a plain mutex and succeeds for a recursive one. Joining
    // at once keeps the attempt inside the display call.
    std::thread([&] {
      lockFreeDuringShow = card.mutCard.try_lock();
      if (lockFreeDuringShow) card.mutCard.unlock();
    }).join();
  };
  InputPoller resetting(card, timers, s, 1000, dir.str());
  resetting.resetCounter(1);
  EXPECT_FALSE(lockFreeDuringShow);
  ASSERT_TRUE(card.mutCard.try_lock());  // released at the end
  card.mutCard.unlock();
}

// The board has two counters; any other number is no counter to reset.
TEST_F(PollerTest, ANumberThatIsNoCounterResetsNothing) {
  // Nonzero values, so that a wrongly accepted number would show up as a counter set to zero.
  card._card.ctr1 = card._card.ctr2 = 57;
  auto poller = makePoller();
  for (const int n : {0, 3, -1}) poller->resetCounter(n);
  EXPECT_TRUE(card.device.written().empty());
  EXPECT_EQ(shownHere.count(), 0u);
  EXPECT_EQ(card._card.ctr1, 57);
  EXPECT_EQ(card._card.ctr2, 57);
}

// Resets are not merged: the second sends its own report and shows again, although the counter is
// already zero.
TEST_F(PollerTest, TwoQuickResetsSendTwoReports) {
  auto poller = makePoller();
  poller->resetCounter(2);
  poller->resetCounter(2);
  EXPECT_EQ(card.device.written().size(), 2u);
  EXPECT_EQ(shownHere.count(), 2u);
}

// The zero comes from the card's record, not from an answer of the board, so it is shown and
// logged even when the report could not be sent.
TEST_F(PollerTest, AResetWhoseReportFailsStillShowsZero) {
  card.device.failWrites = true;
  card._card.ctr1 = 57;
  auto poller = makePoller();
  poller->resetCounter(1);
  ASSERT_EQ(shownHere.count(), 1u);
  EXPECT_EQ(shownHere.all()[0].ctrVal1, "0");
  EXPECT_EQ(lineOf(logText(), 5), "0");
}

TEST_F(PollerTest, TheChosenLogFolderIsUsedFromTheNextWrite) {
  testing_support::TempDir other;
  card.device.queueRead(kReport);
  auto poller = makePoller();
  poller->start();
  // This is start's all-zero text. It differs from kReading, so a tick that still wrote to the old
  // folder would be noticed below.
  const std::string old = logText();

  poller->setLogFolder(std::nullopt);  // cancelled
  EXPECT_EQ(poller->logfilePath(), dir.str());
  poller->setLogFolder(other.str());
  EXPECT_EQ(poller->logfilePath(), other.str());
  EXPECT_TRUE(other.entries().empty());  // nothing written at the choice

  ASSERT_TRUE(timers.fire(kPollTimer));
  EXPECT_EQ(readFile(other.path() / "CARD0-INS.txt"), logFileText(kReading));
  EXPECT_EQ(logText(), old);  // the file in the old folder stays as it was
}

// The folder is one line of the settings file, so a name with a line break
// (possible on Linux) would cut it there at the next start.
TEST_F(PollerTest, AFolderWithALineBreakInItsNameIsRefusedLikeACancel) {
  card.device.queueRead(kReport);
  auto poller = makePoller();
  poller->start();
  removeLog();
  for (const std::string name : {"new\nline", "carriage\rreturn", "ends\r\n", "\n"}) {
    const auto folder = dir.path() / name;
    // Some systems do not allow such names. The error is dropped because the poller must refuse
    // the name whether or not the folder exists.
    std::error_code ignored;
    std::filesystem::create_directory(folder, ignored);
    poller->setLogFolder(folder.string());
    EXPECT_EQ(poller->logfilePath(), dir.str()) << testing::PrintToString(name);
  }
  ASSERT_TRUE(timers.fire(kPollTimer));
  EXPECT_EQ(logText(), logFileText(kReading));  // still written in the old folder
}

TEST_F(PollerTest, NothingHappensAfterTheClosingReport) {
  card.device.queueRead(kReport);
  auto poller = makePoller();
  poller->start();
  removeLog();
  card.closeCard();
  // Forgets what the closing itself sent, so the check for written reports sees only what comes
  // after it.
  card.device.clear();
  const int reads = card.device.reads();

  // The timer still fires, since closing the card does not stop it. What ends the tick is the
  // closed card.
  ASSERT_TRUE(timers.fire(kPollTimer));
  poller->resetCounter(1);
  EXPECT_EQ(card.device.reads(), reads);
  EXPECT_TRUE(card.device.written().empty());
  EXPECT_EQ(shownFromTick.count(), 0u);
  EXPECT_EQ(shownHere.count(), 1u);  // only start's
  EXPECT_FALSE(logExists());
}

TEST_F(PollerTest, ATickThatReadBeforeTheClosingWritesNothingAfterIt) {
  card.device.queueRead(kReport);
  InputShow closingWhileShown;
  // Closing inside the display call puts it exactly between the tick's read and its write, so the
  // poller has to look at the card's state again before writing.
  closingWhileShown.fromTick = [&](const InputReading&) {
    card.closeCard();  // the window closes while this tick is on its way
    return true;
  };
  InputPoller poller(card, timers, closingWhileShown, 1000, dir.str());
  poller.tmrDoInputsElapsed();
  EXPECT_EQ(card.device.reads(), 1);
  EXPECT_FALSE(logExists());
}

TEST_F(PollerTest, AfterStopNoTickReadsShowsOrWrites) {
  card.device.queueRead(kReport);
  auto poller = makePoller();
  poller->start();
  removeLog();
  // Stopping a timer cannot call back an expiry that has already left it. Captured before stop and
  // delivered after it, this one must find the poller stopped and do nothing.
  const auto late = timers.capture(kPollTimer);  // an expiry already on its way
  ASSERT_TRUE(late);
  poller->stop();
  EXPECT_FALSE(timers.info(kPollTimer).running);
  late->deliver();
  poller->resetCounter(1);
  EXPECT_EQ(card.device.reads(), 0);
  EXPECT_TRUE(card.device.written().empty());
  EXPECT_EQ(shownFromTick.count(), 0u);
  EXPECT_FALSE(logExists());
}

// The real pool timers at the shortest period, with a reader of the file in
// a tight loop, as another program would read it.
TEST_F(PollerTest, WithRealTimersTheReaderSeesOnlyWholeReadings) {
  // All texts the reader may find: indexes 0 to 3 are the scripted readings in order, and index 4
  // is the all-zero record that start writes.
  std::vector<std::string> valid;
  for (int i = 1; i <= 4; ++i) {
    card.device.queueRead(report(0x11, 1000 * i, i, 128, 255));
    valid.push_back(logFileText({0x11, 1000 * i, i, 128, 255}));
  }
  valid.push_back(logFileText({}));  // the start's
  auto pool = platform::makeAsioTimerFactory(2);
  auto poller = std::make_unique<InputPoller>(card, *pool, showNothing(), 100, dir.str());
  poller->start();

  const auto path = dir.path() / "CARD0-INS.txt";
  const std::string last = valid[3];
  std::string seen, bad;
  // Four ticks at 100 ms take well under a second. The limit only makes a stalled poller fail the
  // test instead of hanging it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (seen != last && std::chrono::steady_clock::now() < deadline) {
#ifdef _WIN32
    // An open that meets the replace fails there; such a reader tries again.
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) continue;
    seen.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
#else
    seen = readFile(path);
#endif
    // An empty read gets its own text, because an empty `bad` means that nothing wrong was seen.
    if (std::find(valid.begin(), valid.end(), seen) == valid.end()) bad = seen.empty() ? "(empty)" : seen;
  }
  // Ticks are ended before the poller is destroyed, and the pool object outlives the poller, whose
  // timer came from it. With no write under way, the folder check below cannot meet a temporary
  // file.
  pool->shutdown();
  poller.reset();
  EXPECT_EQ(bad, "");
  EXPECT_EQ(seen, last);  // the ticks went on to the last scripted reading
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"CARD0-INS.txt"});
}

// A UI thread for the window's way of showing: runs posted work in order.
class FakeUiThread {
 public:
  FakeUiThread() : thread_([this] { loop(); }) {}
  // Work already queued still runs before the join returns, because loop() leaves only once the
  // queue is empty.
  ~FakeUiThread() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  // The attached function points to this object, so nothing may be posted through `ui` once the
  // thread object is gone.
  void attach(platform::UiCall& ui) {
    ui.attach([this](std::function<void()> fn) { post(std::move(fn)); }, thread_.get_id());
  }
  // Runs fn on the UI thread and waits for it.
  void run(std::function<void()> fn) {
    // The posted work refers to this promise and to fn on the caller's stack, which is sound
    // because run() does not return before it is done. Calling run() on the UI thread itself would
    // wait forever.
    std::promise<void> done;
    post([&] {
      fn();
      done.set_value();
    });
    done.get_future().wait();
  }
  std::thread::id id() const { return thread_.get_id(); }

 private:
  void post(std::function<void()> fn) {
    {
      std::lock_guard lock(mutex_);
      work_.push_back(std::move(fn));
    }
    cv_.notify_all();
  }
  void loop() {
    for (;;) {
      std::function<void()> fn;
      {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return quit_ || !work_.empty(); });
        // Past the wait, an empty queue means that quit_ is set. With work left, the loop carries
        // on even when quitting.
        if (work_.empty()) return;
        fn = std::move(work_.front());
        work_.pop_front();
      }
      // Runs with the mutex released, so the work may post more work and other threads can queue
      // meanwhile.
      fn();
    }
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> work_;
  bool quit_ = false;
  // Declared last on purpose: the thread enters loop() as soon as it is built, and the mutex,
  // queue and flag must exist by then.
  std::thread thread_;
};

class WindowShowTest : public PollerTest {
 protected:
  // InputLights bound as a delFunct5, as the window binds it.
  InputShow windowShow() {
    return showOnWindow(card, ui, [this](const InputReading& r) {
      // Once false it stays false, so a single display on a wrong thread is remembered. It starts
      // as true, so a test must also check that something was shown.
      onUiThread = onUiThread && std::this_thread::get_id() == uiThread.id();
      shownHere.add(InputLights(r));
    });
  }
  platform::UiCall ui;
  FakeUiThread uiThread;
  std::atomic<bool> onUiThread{true};
};

TEST_F(WindowShowTest, ATickShowsOnTheUiThreadThenWrites) {
  uiThread.attach(ui);
  card.device.queueRead(kReport);
  removeLog();
  InputPoller poller(card, timers, windowShow(), 1000, dir.str());
  poller.tmrDoInputsElapsed();
  ASSERT_EQ(shownHere.count(), 1u);
  EXPECT_EQ(shownHere.all().back(), displayOf(kReading));
  EXPECT_EQ(logText(), logFileText(kReading));
  EXPECT_TRUE(onUiThread);
}

// Covers both times without a window, before attach and after detach. Each tick still reads the
// board, hence 2 reads, but the failed display keeps the file from being written.
TEST_F(WindowShowTest, WithoutTheWindowATickEndsQuietlyWithoutWriting) {
  card.device.queueRead(kReport);
  InputPoller poller(card, timers, windowShow(), 1000, dir.str());  // not attached yet
  poller.tmrDoInputsElapsed();
  uiThread.attach(ui);
  ui.detach();  // closing
  poller.tmrDoInputsElapsed();
  EXPECT_EQ(card.device.reads(), 2);
  EXPECT_EQ(shownHere.count(), 0u);
  EXPECT_FALSE(logExists());
}

TEST_F(WindowShowTest, AShowThatReachesTheUiAfterTheClosingShowsNothing) {
  card.device.queueRead(kReport);
  uiThread.attach(ui);
  InputPoller poller(card, timers, windowShow(), 1000, dir.str());
  // The UI thread is busy closing while the tick waits for it.
  std::thread tick;
  // While this work runs, the UI thread can take no other. The loop waits until the tick has read
  // the board and then closes the card, so a display posted by the tick gets its turn only after
  // the closing.
  uiThread.run([&] {
    tick = std::thread([&] { poller.tmrDoInputsElapsed(); });
    while (card.device.reads() == 0) std::this_thread::yield();
    card.closeCard();
  });
  // Joined here and not inside run(), because the tick may be waiting for the UI thread, which is
  // free only after that work has returned.
  tick.join();
  EXPECT_EQ(shownHere.count(), 0u);
  EXPECT_FALSE(logExists());
}

}  // namespace
}  // namespace brevant
