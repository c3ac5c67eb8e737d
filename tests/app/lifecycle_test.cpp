// Minimising, the tray icon, the link, and closing however it falls: the
// closing report is the board's last, the settings are saved, and the
// window goes away without waiting for anything.

#include <unistd.h>

#include <QDesktopServices>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTabWidget>

#include <QCloseEvent>

#include "app/close_on_signal.h"
#include "app/link_label.h"
#include "support/test_clock.h"
#include "tick_gate.h"
#include "window_fixture.h"

namespace window_test {
namespace {

class LifecycleTest : public WindowTest {
 protected:
  QSystemTrayIcon* icon() const { return window_->findChild<QSystemTrayIcon*>("notifyIcon1"); }
  Bytes lastReport() const { return reports().back(); }
  // Nothing reaches the board for a while.
  void expectSilence(std::size_t count) {
    QTest::qWait(300);
    EXPECT_EQ(reportCount(), count);
  }
};

// The offscreen platform, like many Linux desktops, has no notification area.
TEST_F(LifecycleTest, WithoutANotificationAreaMinimisingKeepsTheWindowInTheTaskBar) {
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
  open();
  QTest::mouseClick(find("bttnHide"), Qt::LeftButton);
  QTest::qWait(50);
  EXPECT_TRUE(window_->isMinimized());
  EXPECT_TRUE(window_->isVisible());
  EXPECT_FALSE(icon()->isVisible());
}

TEST_F(LifecycleTest, AClickOnTheIconWithAnyButtonBringsTheWindowBack) {
  open();
  for (auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::Context, QSystemTrayIcon::MiddleClick}) {
    window_->hide();
    icon()->show();
    emit icon()->activated(reason);
    EXPECT_TRUE(waitFor([&] { return window_->isVisible(); })) << reason;
    EXPECT_FALSE(window_->isMinimized()) << reason;
    EXPECT_FALSE(icon()->isVisible()) << reason;
  }
}

// A file dialog blocks the window only, not the tray icon, and goes and
// comes back with the window.
TEST_F(LifecycleTest, AnOpenDialogComesBackWithTheWindow) {
  open();
  const struct {
    const char* button;
    const char* page;
  } cases[] = {{"bttnPickFile", "tabPage1"}, {"btnPickLogDir", "tabPage2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    Qt::WindowModality modality = Qt::ApplicationModal;
    bool back = false;
    whenDialogOpens([&](QFileDialog* d) {
      modality = d->windowModality();
      // Where minimising leaves the two on a desktop with a tray.
      d->showMinimized();
      window_->hide();
      icon()->show();
      emit icon()->activated(QSystemTrayIcon::Trigger);
      back = waitFor([&] { return window_->isVisible() && d->isVisible() && !d->isMinimized(); });
      d->reject();
    });
    find<QTabWidget>("tabControl1")->setCurrentWidget(find(c.page));
    QTest::mouseClick(find(c.button), Qt::LeftButton);
    EXPECT_EQ(modality, Qt::WindowModal);
    EXPECT_TRUE(back);
    EXPECT_FALSE(icon()->isVisible());
  }
}

// Minimised by its own title bar, the dialog takes the window along; here,
// without a notification area, into the task bar.
TEST_F(LifecycleTest, ADialogMinimisedAloneTakesTheWindowAlong) {
  open();
  bool along = false;
  whenDialogOpens([&](QFileDialog* d) {
    d->showMinimized();
    along = waitFor([&] { return window_->isMinimized(); });
    d->reject();
  });
  QTest::mouseClick(find("bttnPickFile"), Qt::LeftButton);
  EXPECT_TRUE(along);
}

// In the tray the window watches for the tray host to go away. This
// platform has no tray at all, so the watch's first look finds it gone.
class TrayWatchTest : public LifecycleTest {
 protected:
  QTimer* watch() const { return find<QTimer>("tmrTrayWatch"); }
  void intoTheTray() {
    EXPECT_FALSE(watch()->isActive()) << "watching while shown";
    // Where minimising leaves the window on a desktop with a tray.
    window_->hide();
    icon()->show();
    watch()->start(10);
  }
};

TEST_F(TrayWatchTest, WhenTheTrayGoesAwayTheWindowComesBack) {
  open();
  for (int round = 1; round <= 2; ++round) {
    intoTheTray();
    EXPECT_TRUE(waitFor([&] { return window_->isVisible(); })) << round;
    EXPECT_FALSE(window_->isMinimized()) << round;
    EXPECT_FALSE(icon()->isVisible()) << round;
    EXPECT_FALSE(watch()->isActive()) << round;
  }
}

TEST_F(TrayWatchTest, AWindowClosedInTheTrayStaysClosed) {
  open();
  intoTheTray();
  window_->close();
  QTest::qWait(100);
  EXPECT_FALSE(window_->isVisible());
  EXPECT_FALSE(icon()->isVisible());
  EXPECT_FALSE(watch()->isActive());
}

class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void open(const QUrl& url) { opened << url; }
};

TEST_F(LifecycleTest, TheLinkOpensOnlyWebAddresses) {
  open();
  UrlRecorder recorder;
  for (const char* scheme : {"http", "https", "file", "ftp", "mailto", "javascript"})
    QDesktopServices::setUrlHandler(scheme, &recorder, "open");
  auto* link = find<brevant::LinkLabel>("linkLabel1");
  const struct {
    const char* target;
    bool opens;
  } cases[] = {{"https://www.lorimet.org", true}, {"http://example.org/k8055", true},
               {"file:///etc/passwd", false},     {"/usr/bin/xterm", false},
               {"ftp://example.org/", false},     {"javascript:alert(1)", false},
               {"www.lorimet.org", false},        {"https://", false}};
  for (const auto& c : cases) {
    recorder.opened.clear();
    emit link->linkClicked(c.target);
    EXPECT_EQ(recorder.opened.size(), c.opens ? 1 : 0) << c.target;
  }

  // A click on the label opens its own text, the developer's address.
  recorder.opened.clear();
  EXPECT_EQ(link->link(), QString(LORIMET_WEB_ADDRESS));
  QTest::mouseClick(link, Qt::LeftButton);
  const QUrl address(LORIMET_WEB_ADDRESS);
  const bool web = address.scheme() == "http" || address.scheme() == "https";
  EXPECT_EQ(recorder.opened, web ? QList<QUrl>{address} : QList<QUrl>{});
  // So does Return while it has the focus.
  recorder.opened.clear();
  link->setFocus();
  QTest::keyClick(link, Qt::Key_Return);
  EXPECT_EQ(recorder.opened, web ? QList<QUrl>{address} : QList<QUrl>{});
  for (const char* scheme : {"http", "https", "file", "ftp", "mailto", "javascript"})
    QDesktopServices::unsetUrlHandler(scheme);
}

TEST_F(LifecycleTest, ExitSwitchesEverythingOffAndSavesTheSettings) {
  open();
  find<QSpinBox>("nudInputPollTime")->setValue(500);
  tamsel::liveCard()->_card.digOuts = 0x81;  // as a test button or a run would leave them
  QTest::mouseClick(find("bttnExit"), Qt::LeftButton);
  EXPECT_FALSE(window_->isVisible());
  EXPECT_EQ(lastReport(), outputsReport(0));
  EXPECT_EQ(readFile("lorimet.ini"), "500\r\n" + QDir::toNativeSeparators(dir_.path()) + "\r\n");
}

TEST_F(LifecycleTest, TheCloseBoxClosesTheSameWay) {
  open();
  tamsel::liveCard()->_card.digOuts = 0x10;
  window_->close();
  EXPECT_EQ(lastReport(), outputsReport(0));
  EXPECT_EQ(readFile("lorimet.ini"), "1000\r\n" + QDir::toNativeSeparators(dir_.path()) + "\r\n");
  // The window's end: every thread joined, at once.
  window_.reset();
}

TEST_F(LifecycleTest, AFolderChosenInTheDialogIsSavedAtClosing) {
  open();
  QDir(dir_.path()).mkdir("logs");
  const QString logs = QDir::toNativeSeparators(dir_.filePath("logs"));
  whenDialogOpens([logs](QFileDialog* d) { typeIntoDialog(d, logs); });
  QTest::mouseClick(find("btnPickLogDir"), Qt::LeftButton);
  // The next write goes there.
  QTest::mouseClick(find("bttnCtr1Res"), Qt::LeftButton);
  EXPECT_TRUE(QFile::exists(dir_.filePath("logs/CARD0-INS.txt")));
  window_->close();
  EXPECT_EQ(readFile("lorimet.ini"), "1000\r\n" + logs + "\r\n");
}

TEST_F(LifecycleTest, AReadOnlyFolderClosesQuietlyWithoutSettings) {
  open();
  QFile::remove(dir_.filePath("lorimet.ini"));
  QFile(dir_.path()).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  window_->close();
  QFile(dir_.path()).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  EXPECT_FALSE(window_->isVisible());
  EXPECT_EQ(lastReport(), outputsReport(0));
  if (::geteuid() != 0) {  // root writes anyway
    EXPECT_FALSE(QFile::exists(dir_.filePath("lorimet.ini")));
  }
}

// Closing while something else waits for the UI thread: a blinking output,
// a test press, a poll tick. The closing report stays the last one, and the
// window goes away without hanging.
TEST_F(LifecycleTest, ClosingDuringARunLeavesTheClosingReportLast) {
  writeSettings("100", QDir::toNativeSeparators(dir_.path()));  // polls while we close
  auto clock = std::make_unique<testing_support::TestClock>(testing_support::at(0, 9, 0, 0));
  TickGate gate(*clock);
  open(0, true, std::move(clock));
  // Blinks at 100/100 and pulses, by clock: never ends by itself.
  loadThroughDialog(writeSequence("blink.txt",
                                  "9:00:00,BL1,100,100\r\n9:00:00,PU2,100\r\n"
                                  "9:00:01,BL3,100,100\r\n"));
  ASSERT_TRUE(waitFor([&] { return status() == "Ready"; }));
  QTest::mouseClick(find("bttnRunClock"), Qt::LeftButton);
  ASSERT_TRUE(waitForReports(3 + 2));
  gate.next();  // 9:00:01: output 3 blinks too
  ASSERT_TRUE(waitForReports(3 + 3));
  QTest::qWait(150);  // some blink phases pass, the pulse ends

  // Nothing runs the event loop from here on: every helper that needs the
  // UI thread is left waiting for it when the window closes.
  window_->close();
  const std::size_t closing = reportCount();
  EXPECT_EQ(lastReport(), outputsReport(0));
  expectSilence(closing);
  window_.reset();
  EXPECT_EQ(reportCount(), closing);
}

TEST_F(LifecycleTest, ClosingWhileATestPressWaitsForTheWindow) {
  open();
  const std::size_t before = reportCount();
  // The press's worker waits for the UI thread to light the indicator,
  // which is busy closing (the press is delivered without running the loop).
  QTest::mousePress(find("bttnTest1"), Qt::LeftButton);
  window_->close();
  const std::size_t closing = reportCount();
  EXPECT_EQ(closing, before + 1);
  EXPECT_EQ(lastReport(), outputsReport(0));
  window_.reset();
  EXPECT_EQ(reportCount(), closing);
}

// Once the window has closed the program ends, even when another window
// of the process would refuse to close (a stray dialog or tray widget).
TEST_F(LifecycleTest, TheProgramEndsOnceTheWindowHasClosed) {
  class Stubborn : public QWidget {
    void closeEvent(QCloseEvent* e) override { e->ignore(); }
  };
  open();
  Stubborn other;
  other.show();
  brevant::endWhenClosed(*window_, 7);
  // Fails the test rather than hang it when the end is refused.
  QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(-1); });
  QTimer::singleShot(0, window_.get(), [this] { window_->close(); });
  EXPECT_EQ(QApplication::exec(), 7);
  EXPECT_EQ(lastReport(), outputsReport(0));
}

}  // namespace
}  // namespace window_test

#include "lifecycle_test.moc"
