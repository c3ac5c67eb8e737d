// The "Sequencer" page: a program file chosen in the dialog, a run by timer
// through its states to "Ready", and STOP.

#include "support/test_clock.h"
#include "tick_gate.h"
#include "window_fixture.h"

namespace window_test {
namespace {

using testing_support::at;
using testing_support::TestClock;

// Drives the sequencer page by loading program files through the dialog, clicking the run and stop
// buttons, and reading back the status line, step count, button states and board reports. Every
// test calls openWithClock first, which gives the window a test clock and keeps a gate on that
// same clock. A run then goes on tick by tick: the test waits for what one tick shows before the
// gate lets the next one through. Label and button changes that come from a load or a run are
// polled with waitFor, because they arrive through the event loop.
class SequencerTest : public WindowTest {
 protected:
  // The window takes over the clock, so the raw pointer is taken and the gate built before the
  // move. Moving the unique_ptr leaves the clock at the same address, so both still refer to the
  // clock the window uses.
  void openWithClock() {
    auto clock = std::make_unique<TestClock>(at(0, 10, 0, 0));
    clock_ = clock.get();
    gate_ = std::make_unique<TickGate>(*clock_);
    open(0, true, std::move(clock));
  }
  bool enabled(const char* name) const { return find(name)->isEnabled(); }
  // PickFile, RunClock, RunTimer, Stop, Test1
  std::string buttons() const {
    std::string s;
    for (const char* n : {"bttnPickFile", "bttnRunClock", "bttnRunTimer", "bttnStop", "bttnTest1"})
      s += enabled(n) ? '1' : '0';
    return s;
  }
  QString steps() const { return find<QLabel>("lblSteps")->text(); }

  TestClock* clock_ = nullptr;
  std::unique_ptr<TickGate> gate_;
};

TEST_F(SequencerTest, AFileChosenInTheDialogLoadsAndEnablesTheRunButtons) {
  openWithClock();
  // The second step has a space after the comma and lower-case letters, and must load all the
  // same.
  loadThroughDialog(writeSequence("demo.txt", "0:00:00,ON1\r\n0:00:01, off1\r\n"));
  ASSERT_TRUE(waitFor([&] { return status() == "Ready"; }));
  EXPECT_EQ(background(find("lblStatus")), QColor(0, 0, 139));
  EXPECT_EQ(foreground(find("lblStatus")), QColor(255, 255, 255));
  EXPECT_EQ(steps(), "Steps Done: 0");
  EXPECT_EQ(buttons(), "11101");
}

TEST_F(SequencerTest, ALoadThatFailsSaysWhereAndLeavesTheRunButtonsOff) {
  openWithClock();
  // The bad time is on the second line, after a good step, and is quoted with its whole line; the
  // bad parameter is quoted by its time alone.
  const struct {
    QByteArray text;
    const char* status;
  } cases[] = {{"0:00:00,ON1\n25:00:00,ON2\n", "Time Error at 25:00:00,ON2"},
               {"07:05:00,ON9\n", "Parameter Error at 07:05:00"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    loadThroughDialog(writeSequence("bad.txt", c.text));
    // Waits for either kind of error, so that a wrong message shows up in the comparison below. An
    // error left from the previous case would end this wait at once, hence the good load that
    // closes each round.
    ASSERT_TRUE(waitFor([&] { return status().startsWith("Time") || status().startsWith("Param"); }));
    EXPECT_EQ(status(), c.status);
    EXPECT_EQ(background(find("lblStatus")), QColor(255, 0, 0));
    EXPECT_EQ(buttons(), "10001");
    // Back to a known state for the next case.
    loadThroughDialog(writeSequence("good.txt", "0:00:00,ON1\n"));
    ASSERT_TRUE(waitFor([&] { return status() == "Ready"; }));
  }
}

TEST_F(SequencerTest, CancellingTheDialogChangesNothing) {
  openWithClock();
  // Set up before the click, since the checks right after the click expect the dialog to be over.
  whenDialogOpens([](QFileDialog* d) { d->reject(); });
  QTest::mouseClick(find("bttnPickFile"), Qt::LeftButton);
  EXPECT_EQ(status(), "OPEN A PROGRAM FILE");
  EXPECT_EQ(buttons(), "10001");
}

TEST_F(SequencerTest, ARunByTimerGoesThroughItsStatesToReady) {
  openWithClock();
  loadThroughDialog(writeSequence("demo.txt", "0:00:00,ON1\r\n0:00:01,ON2\r\n"));
  ASSERT_TRUE(waitFor([&] { return status() == "Ready"; }));
  // Reports sent up to here belong to start-up, so the run's own are counted from this index.
  const std::size_t before = reportCount();

  QTest::mouseClick(find("bttnRunTimer"), Qt::LeftButton);
  EXPECT_EQ(status(), "Running by Timer");
  EXPECT_EQ(foreground(find("lblStatus")), QColor(255, 255, 255));
  EXPECT_EQ(buttons(), "00010");

  // First tick: the step at 0:00:00, the heartbeat on Lime.
  ASSERT_TRUE(waitFor([&] { return steps() == "Steps Done: 1"; }));
  EXPECT_EQ(background(find("lblStatus")), QColor(0, 255, 0));
  EXPECT_TRUE(waitFor([&] { return background(find("lblBit1")) == QColor(144, 238, 144); }));
  // Second tick: the step at 0:00:01, LimeGreen.
  gate_->next();
  ASSERT_TRUE(waitFor([&] { return steps() == "Steps Done: 2"; }));
  EXPECT_EQ(background(find("lblStatus")), QColor(50, 205, 50));
  EXPECT_EQ(status(), "Running by Timer");
  // Third tick: every step has fired, the run ends and every output goes off.
  gate_->next();
  ASSERT_TRUE(waitFor([&] { return status() == "Ready"; }));
  EXPECT_EQ(background(find("lblStatus")), QColor(0, 0, 139));
  EXPECT_EQ(buttons(), "11101");
  EXPECT_EQ(steps(), "Steps Done: 2");
  // Two reports for the two steps and eight more for switching everything off at the end.
  ASSERT_TRUE(waitForReports(before + 2 + 8));
  const auto all = reports();
  // Output n is bit n - 1, and an output stays on until switched off: ON1 gives 0x01, then ON2
  // adds 0x02 to make 0x03.
  EXPECT_EQ(all[before], outputsReport(0x01));
  EXPECT_EQ(all[before + 1], outputsReport(0x03));
  EXPECT_EQ(all.back(), outputsReport(0));
  EXPECT_TRUE(waitFor([&] { return background(find("lblBit2")) != QColor(144, 238, 144); }));
}

TEST_F(SequencerTest, StopSaysStoppingUntilTheRunHasEnded) {
  openWithClock();
  // This step must not fire during the test, so the run is still going when STOP is clicked.
  loadThroughDialog(writeSequence("clock.txt", "23:00:00,ON1\r\n"));
  ASSERT_TRUE(waitFor([&] { return status() == "Ready"; }));
  QTest::mouseClick(find("bttnRunClock"), Qt::LeftButton);
  EXPECT_EQ(status(), "Running by Clock");
  EXPECT_EQ(foreground(find("lblStatus")), QColor(0, 0, 0));
  ASSERT_TRUE(waitFor([&] { return steps() == "Steps Done: 0"; }));

  QTest::mouseClick(find("bttnStop"), Qt::LeftButton);
  // Until the event loop has heard that the run ended.
  EXPECT_EQ(status(), "Stopping...");
  EXPECT_EQ(background(find("lblStatus")), QColor(255, 255, 0));
  // Unlike a normal run, which leaves STOP enabled ("00010"), stopping disables all five.
  EXPECT_EQ(buttons(), "00000");
  ASSERT_TRUE(waitFor([&] { return status() == "Ready"; }));
  EXPECT_EQ(buttons(), "11101");
}

}  // namespace
}  // namespace window_test
