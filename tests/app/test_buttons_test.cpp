// The Test buttons: any mouse button switches the output on while held,
// the release switches it off wherever it happens, the keyboard does
// nothing.

#include <QMenu>
#include <QTabWidget>

#include "window_fixture.h"

namespace window_test {
namespace {

class TestButtonsTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    open();
    startReports_ = reportCount();
  }
  // Reports after start-up.
  std::vector<Bytes> since() const {
    const auto all = reports();
    return {all.begin() + static_cast<std::ptrdiff_t>(startReports_), all.end()};
  }
  QPushButton* button(int n) { return find<QPushButton>(qPrintable(QString("bttnTest%1").arg(n))); }
  QWidget* light(int n) { return find(qPrintable(QString("lblBit%1").arg(n))); }
  // Mouse events through the window system, as the platform delivers them.
  QPoint centreOf(QWidget* w) const { return w->mapTo(window_.get(), w->rect().center()); }
  void press(QWidget* at, Qt::MouseButton b = Qt::LeftButton) {
    QTest::mousePress(window_->windowHandle(), b, {}, centreOf(at));
  }
  void release(QWidget* at, Qt::MouseButton b = Qt::LeftButton) {
    QTest::mouseRelease(window_->windowHandle(), b, {}, centreOf(at));
  }
  static QColor green() { return {144, 238, 144}; }
  std::size_t startReports_ = 0;
};

TEST_F(TestButtonsTest, AnyMouseButtonSwitchesTheOutputWhileHeld) {
  const struct {
    Qt::MouseButton button;
    int output;
  } cases[] = {{Qt::LeftButton, 4}, {Qt::RightButton, 1}, {Qt::MiddleButton, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const std::size_t before = reportCount();
    press(button(c.output), c.button);
    ASSERT_TRUE(waitForReports(before + 1));
    EXPECT_EQ(reports().back(), outputsReport(1u << (c.output - 1)));
    EXPECT_TRUE(waitFor([&] { return background(light(c.output)) == green(); }));

    release(button(c.output), c.button);
    ASSERT_TRUE(waitForReports(before + 2));
    EXPECT_EQ(reports().back(), outputsReport(0));
    EXPECT_TRUE(waitFor([&] { return background(light(c.output)) != green(); }));
    EXPECT_EQ(background(light(c.output)), QApplication::palette().color(QPalette::Button));
  }
}

TEST_F(TestButtonsTest, AReleaseOutsideTheButtonStillSwitchesOff) {
  press(button(3));
  ASSERT_TRUE(waitForReports(startReports_ + 1));
  // The pointer has wandered to the status line when the button goes up.
  release(find("lblStatus"));
  ASSERT_TRUE(waitForReports(startReports_ + 2));
  EXPECT_EQ(since(), (std::vector<Bytes>{outputsReport(0x04), outputsReport(0)}));
}

TEST_F(TestButtonsTest, AQuickDoubleClickEndsOff) {
  QTest::mouseDClick(window_->windowHandle(), Qt::LeftButton, {}, centreOf(button(2)));
  ASSERT_TRUE(waitForReports(startReports_ + 4));
  QTest::qWait(200);  // nothing more comes
  EXPECT_EQ(since(),
            (std::vector<Bytes>{outputsReport(0x02), outputsReport(0), outputsReport(0x02), outputsReport(0)}));
}

TEST_F(TestButtonsTest, TheKeyboardDoesNothing) {
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  button(5)->setFocus();
  for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Select}) {
    QTest::keyPress(button(5), key);
    EXPECT_FALSE(button(5)->isDown()) << key;
    QTest::keyRelease(button(5), key);
  }
  // A mouse press afterwards is the first thing the board hears of it.
  press(button(5));
  ASSERT_TRUE(waitForReports(startReports_ + 1));
  EXPECT_EQ(since(), std::vector<Bytes>{outputsReport(0x10)});
  release(button(5));
  EXPECT_TRUE(waitForReports(startReports_ + 2));
}

TEST_F(TestButtonsTest, ADisabledButtonDoesNothing) {
  button(6)->setEnabled(false);
  press(button(6));
  release(button(6));
  button(6)->setEnabled(true);
  press(button(7));  // a marker: this one does act
  release(button(7));
  ASSERT_TRUE(waitForReports(startReports_ + 2));
  EXPECT_EQ(since(), (std::vector<Bytes>{outputsReport(0x40), outputsReport(0)}));
}

// A held button whose release can no longer come: the output goes off at
// once, as on a release, and the release that may come later does nothing.
class LostReleaseTest;
using Way = std::pair<const char*, void (*)(LostReleaseTest&)>;

class LostReleaseTest : public TestButtonsTest, public ::testing::WithParamInterface<Way> {
 public:
  brevant::Form1& window() { return *window_; }
  QWidget* control(const char* name) { return find(name); }
  QWidget* test(int n) { return button(n); }
  // Another window of the program, for the ways that need one.
  std::unique_ptr<QWidget> other_;
  std::unique_ptr<QMenu> menu_;
};

// clang-format off
const Way kWays[] = {
    {"WindowHides", [](LostReleaseTest& f) { f.window().hide(); }},
    {"WindowMinimised", [](LostReleaseTest& f) { f.window().showMinimized(); }},
    {"AnotherWindowIsActivated",
     [](LostReleaseTest& f) {
       f.other_ = std::make_unique<QWidget>();
       f.other_->show();
       f.other_->activateWindow();
       EXPECT_TRUE(QTest::qWaitForWindowActive(f.other_.get()));
     }},
    {"FocusMovesOn", [](LostReleaseTest& f) { f.control("bttnHide")->setFocus(); }},
    // Takes the pointer grab, as a menu does.
    {"APopupOpens",
     [](LostReleaseTest& f) {
       f.menu_ = std::make_unique<QMenu>();
       f.menu_->addAction("x");
       f.menu_->popup(QPoint(0, 0));
     }},
    {"ButtonDisabled", [](LostReleaseTest& f) { f.test(1)->setEnabled(false); }},
    {"PageSwitched",
     [](LostReleaseTest& f) {
       f.window().findChild<QTabWidget*>("tabControl1")->setCurrentIndex(1);
     }},
};
// clang-format on

TEST_P(LostReleaseTest, SwitchesOffOnceAndTheLateReleaseDoesNothing) {
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  // Two mouse buttons held: one release is owed for each press.
  press(button(1));
  press(button(1), Qt::RightButton);
  ASSERT_TRUE(waitForReports(startReports_ + 2));
  GetParam().second(*this);
  ASSERT_TRUE(waitForReports(startReports_ + 4));
  EXPECT_EQ(since(),
            (std::vector<Bytes>{outputsReport(0x01), outputsReport(0x01), outputsReport(0), outputsReport(0)}));
  EXPECT_TRUE(waitFor([&] { return background(light(1)) != green(); }));
  EXPECT_FALSE(button(1)->isDown());
  // The releases come after all, wherever the pointer now is.
  release(button(1));
  release(button(1), Qt::RightButton);
  QTest::mouseRelease(window_->windowHandle(), Qt::LeftButton, {}, {1, 1});
  QTest::qWait(200);
  EXPECT_EQ(reportCount(), startReports_ + 4);
}

INSTANTIATE_TEST_SUITE_P(Ways, LostReleaseTest, ::testing::ValuesIn(kWays),
                         [](const auto& row) { return std::string(row.param.first); });

}  // namespace
}  // namespace window_test
