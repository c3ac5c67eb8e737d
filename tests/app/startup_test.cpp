// What the window shows and what the board receives when it starts.

#include <QSpinBox>
#include <QSystemTrayIcon>

#include "window_fixture.h"

namespace window_test {
namespace {

// Checks the state right after opening: labels, colours, usable buttons, the reports sent to the
// board, the first input reading and its log file, and the poll interval taken from the settings
// file. Whatever start-up consumes, a queued board reading or a settings file, has to be in place
// before open is called.
class StartupTest : public WindowTest {};

TEST_F(StartupTest, OpensWithNoProgramFileAndOnlyOpenFileUsable) {
  open(2);
  EXPECT_EQ(status(), "OPEN A PROGRAM FILE");
  EXPECT_EQ(background(find("lblStatus")), QColor(255, 255, 0));
  EXPECT_EQ(foreground(find("lblStatus")), QColor(0, 0, 0));
  EXPECT_EQ(find<QLabel>("lblSteps")->text(), "Steps Done: 0");
  EXPECT_EQ(find<QLabel>("lblcard")->text(), "K8055 Address: 2");
  EXPECT_TRUE(find("bttnPickFile")->isEnabled());
  for (const char* name : {"bttnRunClock", "bttnRunTimer", "bttnStop"}) EXPECT_FALSE(find(name)->isEnabled()) << name;
  const QColor face = QApplication::palette().color(QPalette::Button);
  for (int n = 1; n <= 8; ++n) {
    EXPECT_TRUE(find(qPrintable(QString("bttnTest%1").arg(n)))->isEnabled());
    auto* light = find(qPrintable(QString("lblBit%1").arg(n)));
    // A light that is off either paints no background of its own or paints the plain button
    // colour; both look the same.
    EXPECT_TRUE(!light->autoFillBackground() || background(light) == face) << n;
  }
  // The tray icon exists from the start but stays hidden.
  auto* icon = window_->findChild<QSystemTrayIcon*>("notifyIcon1");
  ASSERT_NE(icon, nullptr);
  EXPECT_FALSE(icon->isVisible());
  EXPECT_EQ(icon->toolTip(), "Tamsel");
}

TEST_F(StartupTest, TheBoardSeesOneReadThenCodesOneTwoFiveAllOff) {
  // Queued before opening, because the single read happens during start-up.
  card_.device.queueRead({0, 0xFF, 0, 0, 0, 0, 0, 0, 0});
  open(0, false);
  EXPECT_EQ(card_.device.reads(), 1);
  const std::vector<Bytes> expected = {
      {0, 1, 0, 0, 0, 0, 0, 16, 16}, {0, 2, 0, 0, 0, 0, 0, 16, 16}, {0, 5, 0, 0, 0, 0, 0, 16, 16}};
  // The whole list is compared, so an extra report or a different order fails too.
  EXPECT_EQ(reports(), expected);
}

TEST_F(StartupTest, ShowsAndLogsTheStartUpReading) {
  // Inputs 1 and 3 on (bits 4 and 0), analog 128 and 255, counters 4660 and 256.
  card_.device.queueRead({0, 0x11, 0, 128, 255, 0x34, 0x12, 0x00, 0x01});
  open();
  const QColor green(144, 238, 144);
  const QColor light = QApplication::palette().color(QPalette::Light);
  const QColor expected[5] = {green, light, green, light, light};
  for (int i = 0; i < 5; ++i) {
    auto* input = find(qPrintable(QString("lblInput%1").arg(i + 1)));
    EXPECT_EQ(background(input), expected[i]) << i + 1;
    EXPECT_EQ(find<QLabel>(qPrintable(QString("lblInput%1").arg(i + 1)))->text(), QString("Input %1").arg(i + 1));
  }
  EXPECT_EQ(find<QLabel>("lblCtrVal1")->text(), "4660");
  EXPECT_EQ(find<QLabel>("lblCtrVal2")->text(), "256");
  EXPECT_EQ(find<QLabel>("lblAnaIn1")->text(), "128");
  EXPECT_EQ(find<QLabel>("lblAnaIn2")->text(), "255");
  // One value per line: the five inputs, then the counters, then the analog values, although the
  // board's report has the analog values before the counters.
  EXPECT_EQ(readFile("CARD0-INS.txt"), "1\r\n0\r\n1\r\n0\r\n0\r\n4660\r\n256\r\n128\r\n255\r\n");
}

struct PollSetting {
  const char* file;  // the settings file's first line; nullptr: no file
  int shown;
};

TEST_F(StartupTest, ThePollBoxShowsTheStoredIntervalWithItsThousandsSeparator) {
  // A stored 50 must show the same 1000 as no file at all, while 250 and 5000 are shown as stored.
  const PollSetting cases[] = {{nullptr, 1000}, {"250", 250}, {"5000", 5000}, {"50", 1000}, {"1,000", 1000}};
  // The environment belongs to the whole process, so the old value is kept and put back after the
  // loop for the tests that follow.
  const QByteArray home = qgetenv("HOME");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "no file");
    // Clears the file of the previous round, so that the "no file" case really has none.
    QFile::remove(dir_.filePath("lorimet.ini"));
    if (c.file) writeSettings(c.file, QDir::toNativeSeparators(dir_.path()));
    qputenv("HOME", dir_.path().toUtf8());  // where the default log folder points
    open();
    auto* nud = find<QSpinBox>("nudInputPollTime");
    EXPECT_EQ(nud->value(), c.shown);
    // The expected text comes from the box's own locale, so the test does not depend on which
    // separator that locale uses.
    EXPECT_EQ(nud->text(), nud->locale().toString(c.shown));
    // Below 1000 there is no group to separate, as with 250.
    if (c.shown >= 1000) {
      EXPECT_TRUE(nud->text().contains(nud->locale().groupSeparator()));
    }
    // The window goes before the next round changes the settings, so each case starts up afresh.
    window_.reset();
  }
  qputenv("HOME", home);
}

}  // namespace
}  // namespace window_test
