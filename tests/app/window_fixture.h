#pragma once
// A Form1 on a recorded board, in a working folder of its own whose
// settings file sends the input log file into that folder too.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/form1.h"
#include "platform/clock.h"
#include "support/recording_transport.h"

namespace window_test {

using testing_support::Bytes;

// Spins the event loop until pred holds or a generous limit passes.
inline bool waitFor(const std::function<bool()>& pred, int limitMs = 5000) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QTest::qWait(5);
  }
  return true;
}

inline QColor background(const QWidget* w) { return w->palette().color(QPalette::Window); }
inline QColor foreground(const QWidget* w) { return w->palette().color(QPalette::WindowText); }

// An output report with code 5 and the given output byte, as the board sees it.
inline Bytes outputsReport(unsigned digOuts) { return {0, 5, digOuts, 0, 0, 0, 0, 16, 16}; }

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    previousDir_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
    writeSettings("1000", QDir::toNativeSeparators(dir_.path()));
  }
  void TearDown() override {
    window_.reset();
    QDir::setCurrent(previousDir_);
  }

  void writeSettings(const QString& line1, const QString& line2) {
    QFile f(dir_.filePath("lorimet.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write((line1 + "\r\n" + line2 + "\r\n").toUtf8());
  }
  QString readFile(const QString& name) const {
    QFile f(dir_.filePath(name));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }

  // Builds the window as main does; `show` also shows it and waits.
  brevant::Form1& open(short address = 0, bool show = true, std::unique_ptr<brevant::platform::Clock> clock = nullptr) {
    window_ = clock ? std::make_unique<brevant::Form1>(&card_.device, address, std::move(clock))
                    : std::make_unique<brevant::Form1>(&card_.device, address);
    if (show) {
      window_->show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    return *window_;
  }

  template <class W = QWidget>
  W* find(const char* name) const {
    W* w = window_->findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  // Every report the board has received, in order.
  std::vector<Bytes> reports() const { return card_.device.written(); }
  std::size_t reportCount() const { return card_.device.written().size(); }
  bool waitForReports(std::size_t n) {
    return waitFor([&] { return reportCount() >= n; });
  }

  // Answers the next modal dialog the window opens: `answer` gets the
  // dialog and accepts or rejects it.
  static void whenDialogOpens(std::function<void(QFileDialog*)> answer) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || !dialog->isVisible()) return;
      poll->stop();
      poll->deleteLater();
      answer(dialog);
    });
    poll->start();
  }

  // Types the path into a file dialog and presses Return, as a person would.
  // The box must have the focus first: without it the dialog keeps the list's
  // earlier selection beside the typed name, and that one is returned first.
  // The window's own activation may still be on its way and come after the
  // dialog's, so the dialog is activated as a click on it would.
  static void typeIntoDialog(QFileDialog* dialog, const QString& path) {
    auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    dialog->activateWindow();
    edit->setFocus(Qt::MouseFocusReason);
    if (!waitFor([&] { return edit->hasFocus(); })) {
      dialog->reject();  // rather than leave the test waiting in it
      FAIL() << "the file dialog did not take the focus";
    }
    edit->setText(path);
    QTest::keyClick(edit, Qt::Key_Return);
  }

  // Chooses the file in openFileDialog1.
  void loadThroughDialog(const QString& path) {
    whenDialogOpens([path](QFileDialog* dialog) { typeIntoDialog(dialog, path); });
    QTest::mouseClick(find("bttnPickFile"), Qt::LeftButton);
  }

  QString writeSequence(const QString& name, const QByteArray& text) {
    QFile f(dir_.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return f.fileName();
  }

  QString status() const { return find<QLabel>("lblStatus")->text(); }

  testing_support::RecordedBoard card_;
  QTemporaryDir dir_;
  QString previousDir_;
  std::unique_ptr<brevant::Form1> window_;
};

}  // namespace window_test
