// The poll interval box: a number typed into it counts once, when it is
// committed, never digit by digit on the way there.

#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>

#include "window_fixture.h"

namespace window_test {
namespace {

class PollBoxTest : public WindowTest {
 protected:
  // The window shown and active, the "Inputs" page up, the box focused
  // with its text selected, as after a click into it.
  QSpinBox* focusedBox() {
    auto& window = open();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    find<QTabWidget>("tabControl1")->setCurrentIndex(1);
    auto* box = find<QSpinBox>("nudInputPollTime");
    box->setFocus(Qt::MouseFocusReason);
    box->selectAll();
    return box;
  }
  QString savedInterval() { return readFile("lorimet.ini").section("\r\n", 0, 0); }
};

struct Commit {
  const char* how;
  Qt::Key key;  // Tab: the focus leaves the box
};

TEST_F(PollBoxTest, ATypedIntervalCountsOnceWhenCommitted) {
  const Commit commits[] = {{"Return", Qt::Key_Return}, {"Enter", Qt::Key_Enter}, {"focus leaves", Qt::Key_Tab}};
  for (const auto& c : commits) {
    SCOPED_TRACE(c.how);
    writeSettings("1000", QDir::toNativeSeparators(dir_.path()));
    QSpinBox* box = focusedBox();
    QSignalSpy changes(box, &QSpinBox::valueChanged);
    // 150 on the way to 1500 is a valid interval nobody chose.
    QTest::keyClicks(box, "1500");
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(box->value(), 1000);
    QTest::keyClick(box, c.key);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).toInt(), 1500);
    if (c.key == Qt::Key_Tab) {
      EXPECT_EQ(QApplication::focusWidget(), find("btnPickLogDir"));
    }
    window_->close();  // what the handler took is what is saved
    EXPECT_EQ(savedInterval(), "1500");
    window_.reset();
  }
}

// The close box, a stop signal (both close the window) and the end of the
// process take the box's text as EXIT does by taking the focus.
TEST_F(PollBoxTest, ClosingCommitsTheTypedInterval) {
  struct Case {
    const char* how;
    const char* typed;
    const char* saved;
    bool atProcessEnd;
  };
  const Case cases[] = {{"closed", "1500", "1500", false},
                        {"process ends", "1500", "1500", true},
                        {"closed, box emptied", "", "1000", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    writeSettings("1000", QDir::toNativeSeparators(dir_.path()));
    QSpinBox* box = focusedBox();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, c.typed);
    ASSERT_EQ(box->value(), 1000);
    if (c.atProcessEnd) {
      window_->closeForExit();
    } else {
      window_->close();
    }
    EXPECT_EQ(savedInterval(), QString(c.saved));
    window_.reset();
  }
}

TEST_F(PollBoxTest, TheArrowsStillChangeTheIntervalAtEachStep) {
  QSpinBox* box = focusedBox();
  QSignalSpy changes(box, &QSpinBox::valueChanged);
  QTest::keyClick(box, Qt::Key_Up);
  QTest::keyClick(box, Qt::Key_Up);
  QTest::keyClick(box, Qt::Key_Down);
  ASSERT_EQ(changes.count(), 3);
  EXPECT_EQ(changes.at(0).at(0).toInt(), 1100);
  EXPECT_EQ(changes.at(1).at(0).toInt(), 1200);
  EXPECT_EQ(changes.at(2).at(0).toInt(), 1100);
  window_->close();
  EXPECT_EQ(savedInterval(), "1100");
}

}  // namespace
}  // namespace window_test
