// Return and Enter press the focused button, each button with its own
// effect; the Test buttons ignore them (test_buttons_test.cpp).

#include <QSignalSpy>
#include <QTabWidget>

#include "window_fixture.h"

namespace window_test {
namespace {

class ReturnKeyTest;

// One button: what makes it usable, and its effect once pressed.
struct Row {
  const char* button;
  void (*prepare)(ReturnKeyTest&);
  bool (*done)(ReturnKeyTest&);
};
void PrintTo(const Row& row, std::ostream* os) { *os << row.button; }

class ReturnKeyTest : public WindowTest, public ::testing::WithParamInterface<std::tuple<Row, Qt::Key>> {
 public:
  // For the table's rows, which reach the fixture from outside.
  brevant::Form1& window() const { return *window_; }
  QWidget* control(const char* name) const { return find(name); }
  QString statusText() const { return status(); }

  // The focus on `name`, its page shown.
  QPushButton* focusOn(const char* name) {
    auto* button = find<QPushButton>(name);
    const bool inputs = find("tabPage2")->isAncestorOf(button);
    find<QTabWidget>("tabControl1")->setCurrentIndex(inputs ? 1 : 0);
    // A dialog just closed may still hold the activation for a moment; a
    // platform that does not activate windows (minimal) never gives it back.
    EXPECT_TRUE(waitFor([&] {
      window_->activateWindow();
      if (!window_->isActiveWindow()) QApplication::setActiveWindow(window_.get());
      button->setFocus(Qt::TabFocusReason);
      return button->hasFocus();
    })) << name;
    return button;
  }
  void press(Qt::Key key) {
    // Through the window, so the key goes wherever the focus is.
    QTest::keyClick(window_->windowHandle(), key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
  }
  void loadProgram() {
    loadThroughDialog(writeSequence("demo.txt", "23:59:58,ON1\r\n23:59:59,OFF1\r\n"));
    ASSERT_TRUE(waitFor([&] { return status() == "Ready"; }));
  }
  // The next file dialog is noted and cancelled.
  void noteDialog() {
    dialogSeen_.clear();
    whenDialogOpens([this](QFileDialog* d) {
      dialogSeen_ = d->objectName();
      d->reject();
    });
  }
  bool resetSent(unsigned code) const {
    const auto all = reports();
    for (std::size_t i = mark_; i < all.size(); ++i)
      if (all[i][1] == code) return true;
    return false;
  }

  QString dialogSeen_;
  std::size_t mark_ = 0;
};

class ReturnKeyOnceTest : public WindowTest {};

using Fixture = ReturnKeyTest;
// clang-format off
const Row kRows[] = {
    {"bttnHide", nullptr, [](Fixture& f) { return f.window().isMinimized(); }},
    {"bttnExit", nullptr, [](Fixture& f) { return !f.window().isVisible(); }},
    {"bttnPickFile", [](Fixture& f) { f.noteDialog(); },
     [](Fixture& f) { return f.dialogSeen_ == "openFileDialog1"; }},
    {"bttnRunClock", [](Fixture& f) { f.loadProgram(); },
     [](Fixture& f) { return f.control("bttnStop")->isEnabled(); }},
    {"bttnRunTimer", [](Fixture& f) { f.loadProgram(); },
     [](Fixture& f) { return f.control("bttnStop")->isEnabled(); }},
    {"bttnStop",
     [](Fixture& f) {
       f.loadProgram();
       QTest::mouseClick(f.control("bttnRunClock"), Qt::LeftButton);
       ASSERT_TRUE(waitFor([&] { return f.control("bttnStop")->isEnabled(); }));
     },
     [](Fixture& f) { return f.statusText() == "Ready" && !f.control("bttnStop")->isEnabled(); }},
    {"bttnCtr1Res", nullptr, [](Fixture& f) { return f.resetSent(3); }},
    {"bttnCtr2Res", nullptr, [](Fixture& f) { return f.resetSent(4); }},
    {"btnPickLogDir", [](Fixture& f) { f.noteDialog(); },
     [](Fixture& f) { return f.dialogSeen_ == "folderBrowserDialog1"; }},
};
// clang-format on

TEST_P(ReturnKeyTest, PressesTheFocusedButton) {
  const auto& [row, key] = GetParam();
  open();
  if (row.prepare) row.prepare(*this);
  ASSERT_FALSE(HasFatalFailure());
  QPushButton* button = focusOn(row.button);
  ASSERT_FALSE(row.done(*this)) << "done before the key";
  QSignalSpy clicks(button, &QPushButton::clicked);
  mark_ = reportCount();
  press(key);
  EXPECT_TRUE(waitFor([&] { return row.done(*this); }));
  EXPECT_EQ(clicks.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Buttons, ReturnKeyTest,
                         ::testing::Combine(::testing::ValuesIn(kRows),
                                            ::testing::Values(Qt::Key_Return, Qt::Key_Enter)),
                         [](const auto& row) {
                           return std::string(std::get<0>(row.param).button) +
                                  (std::get<1>(row.param) == Qt::Key_Return ? "Return" : "Enter");
                         });

TEST_F(ReturnKeyOnceTest, AHeldKeyOrAModifiedOneClicksNoMore) {
  open();
  auto* button = find<QPushButton>("bttnCtr1Res");
  find<QTabWidget>("tabControl1")->setCurrentIndex(1);
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  button->setFocus(Qt::TabFocusReason);
  QSignalSpy clicks(button, &QPushButton::clicked);
  QTest::keyPress(window_->windowHandle(), Qt::Key_Return);
  for (int i = 0; i < 3; ++i) {
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r", true);
    QApplication::sendEvent(button, &repeat);
  }
  QTest::keyRelease(window_->windowHandle(), Qt::Key_Return);
  QTest::keyClick(window_->windowHandle(), Qt::Key_Return, Qt::ControlModifier);
  QTest::keyClick(window_->windowHandle(), Qt::Key_Enter, Qt::AltModifier | Qt::KeypadModifier);
  EXPECT_EQ(clicks.count(), 1);
  // A disabled button ignores it too.
  button->setEnabled(false);
  QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
  QApplication::sendEvent(button, &key);
  EXPECT_EQ(clicks.count(), 1);
}

}  // namespace
}  // namespace window_test
