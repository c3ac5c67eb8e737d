// Every control of the window as the user meets it: name, kind, text,
// tooltip, design geometry and its scaled place, look; the focus order;
// nothing cut, nothing overlapping.

#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "app/window_design.h"
#include "window_fixture.h"

namespace window_test {
namespace {

QString shownText(const QWidget* w) {
  if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
  if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
  return {};
}

// The window's controls: every widget that carries its place in the design.
std::vector<QWidget*> designedControls(QWidget& window) {
  std::vector<QWidget*> controls;
  for (QWidget* w : window.findChildren<QWidget*>())
    if (w->property(brevant::kDesignGeometry).isValid()) controls.push_back(w);
  return controls;
}

class LayoutTest : public WindowTest {};

// Each control at its design place, scaled for the font; a label sized to
// its text keeps its row and its left edge or its centre. No button or
// box goes without its name, its text and a tooltip.
TEST_F(LayoutTest, EveryControlSitsAtItsScaledDesignPlace) {
  auto& window = open();
  const auto scale = brevant::DesignScale::forFont(window.font());
  const std::vector<QWidget*> controls = designedControls(window);
  for (QWidget* w : window.findChildren<QWidget*>()) {
    if (!w->inherits("QPushButton") && !w->inherits("QLabel") && !w->inherits("QGroupBox")) continue;
    if (w->objectName().isEmpty() || w->objectName().startsWith("qt_")) continue;
    EXPECT_NE(std::find(controls.begin(), controls.end(), w), controls.end())
        << w->objectName().toStdString() << " has no design place";
  }
  for (QWidget* w : controls) {
    SCOPED_TRACE(w->objectName().toStdString());
    EXPECT_FALSE(w->objectName().isEmpty());
    if (w->inherits("QPushButton") || w->inherits("QSpinBox")) {
      EXPECT_FALSE(w->toolTip().isEmpty());
    }
    if (w->inherits("QPushButton") || w->inherits("QGroupBox")) {
      EXPECT_FALSE(shownText(w).isEmpty());
    }
    if (w->inherits("QTabWidget")) continue;  // its own test below
    const QRect placed = scale.apply(w->property(brevant::kDesignGeometry).toRect());
    if (qobject_cast<QLabel*>(w) && w->size() == w->sizeHint() && w->size() != placed.size()) {
      EXPECT_NEAR(w->y() + w->height() / 2, placed.y() + placed.height() / 2, 1);
      const bool leftKept = w->x() == placed.x();
      const bool centreKept = std::abs(w->x() + w->width() / 2 - (placed.x() + placed.width() / 2)) <= 1;
      EXPECT_TRUE(leftKept || centreKept) << "x " << w->x() << ", designed " << placed.x();
    } else {
      EXPECT_EQ(w->geometry(), placed);
    }
  }
}

TEST_F(LayoutTest, TheTabControlPlacesItsPagesAndStartsOnSequencer) {
  open();
  auto* tabs = find<QTabWidget>("tabControl1");
  EXPECT_EQ(tabs->geometry(), brevant::DesignScale::forFont(window_->font()).apply({6, 7, 317, 272}));
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->tabText(0), "Sequencer");
  EXPECT_EQ(tabs->tabText(1), "Inputs");
  EXPECT_EQ(tabs->widget(0)->objectName(), "tabPage1");
  EXPECT_EQ(tabs->widget(1)->objectName(), "tabPage2");
  EXPECT_EQ(tabs->currentIndex(), 0);
}

TEST_F(LayoutTest, TheGroupBoxesShowTheControlFace) {
  open();
  for (const char* name : {"grpBoxDigOuts", "grpBoxDigIns", "grpBoxAnaIns"}) {
    auto* box = find(name);
    EXPECT_TRUE(box->autoFillBackground()) << name;
    EXPECT_EQ(background(box), QApplication::palette().color(QPalette::Button)) << name;
  }
}

// Every text fits its control, every control fits its parent, and no two
// controls of one parent overlap: on both pages, with the fonts in use.
TEST_F(LayoutTest, NothingIsCutAndNothingOverlaps) {
  open();
  const std::vector<QWidget*> controls = designedControls(*window_);
  ASSERT_NE(std::find(controls.begin(), controls.end(), find("lblAnaIn2")), controls.end());
  for (QWidget* w : controls) {
    SCOPED_TRACE(w->objectName().toStdString());
    // Labels sized to their text fit it by construction.
    const QString text = shownText(w);
    const bool sizedToText = w->sizeHint() == w->size() && qobject_cast<QLabel*>(w);
    if (!text.isEmpty() && !sizedToText && !w->inherits("QGroupBox")) {
      const QSize need = QFontMetrics(w->font()).size(0, text);
      const QRect room =
          qobject_cast<QFrame*>(w) ? qobject_cast<QFrame*>(w)->contentsRect() : w->rect().adjusted(2, 2, -2, -2);
      EXPECT_LE(need.width(), room.width()) << text.toStdString();
      EXPECT_LE(need.height(), room.height()) << text.toStdString();
    }
    QWidget* parent = w->parentWidget();
    if (!parent->inherits("QStackedWidget")) {
      EXPECT_TRUE(parent->rect().contains(w->geometry())) << "outside its parent";
    }
    for (QWidget* other : controls) {
      if (other == w || other->parentWidget() != parent) continue;
      EXPECT_FALSE(w->geometry().intersects(other->geometry())) << "overlaps " << other->objectName().toStdString();
    }
  }
  auto* nud = find<QSpinBox>("nudInputPollTime");
  const QString widest = nud->locale().toString(999999);
  auto* edit = nud->findChild<QLineEdit*>();
  ASSERT_NE(edit, nullptr);
  EXPECT_LE(QFontMetrics(nud->font()).horizontalAdvance(widest), edit->width());
}

TEST_F(LayoutTest, ThePagesHoldTheirControls) {
  open();
  auto* tabs = find<QTabWidget>("tabControl1");
  for (int page = 0; page < 2; ++page) {
    tabs->setCurrentIndex(page);
    QWidget* p = tabs->widget(page);
    for (QWidget* child : p->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      EXPECT_TRUE(p->rect().contains(child->geometry())) << child->objectName().toStdString();
  }
}

TEST_F(LayoutTest, TheWindowHasAFixedSizeMinimiseAndCloseButNoMaximise) {
  auto& window = open();
  EXPECT_EQ(window.windowTitle(), "Lorimet");
  EXPECT_FALSE(window.windowIcon().isNull());
  EXPECT_EQ(window.property(brevant::kDesignGeometry).toRect(), QRect(0, 0, 328, 359));
  EXPECT_EQ(window.size(), brevant::DesignScale::forFont(window.font()).apply(QSize(328, 359)));
  EXPECT_EQ(window.minimumSize(), window.maximumSize());
  const Qt::WindowFlags f = window.windowFlags();
  EXPECT_TRUE(f & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(f & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(f & Qt::WindowMaximizeButtonHint);
}

// The window and the tray show the packaged bulb, pixel for pixel, however
// the program reads it.
TEST_F(LayoutTest, TheWindowAndTheTrayShowTheBulbPicture) {
  auto& window = open(0, false);
  const QImage bulb = QImage(":/icons/lorimet.png").convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(bulb.size(), QSize(32, 32));
  auto* tray = window.findChild<QSystemTrayIcon*>("notifyIcon1");
  ASSERT_NE(tray, nullptr);
  for (const QIcon& icon : {window.windowIcon(), tray->icon()})
    EXPECT_EQ(icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32), bulb);
}

// The first stop of the focus order has the focus from the start.
TEST_F(LayoutTest, TheFocusStartsOnHide) {
  auto& window = open();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  ASSERT_EQ(QApplication::focusWidget(), find("bttnHide"));
  QTest::keyClick(find("bttnHide"), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), find("bttnExit"));
}

// What the Tab key reaches, in order from HIDE, with every button usable.
TEST_F(LayoutTest, TheTabKeyFollowsTheDesignedOrderOnEachPage) {
  auto& window = open();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  for (const char* name : {"bttnRunClock", "bttnRunTimer", "bttnStop"}) find(name)->setEnabled(true);

  const auto walk = [&](qsizetype steps) {
    QStringList names;
    find("bttnHide")->setFocus(Qt::TabFocusReason);
    for (qsizetype i = 0; i < steps; ++i) {
      QWidget* f = QApplication::focusWidget();
      if (f == nullptr) break;
      if (qobject_cast<QTabBar*>(f)) f = f->parentWidget();
      names << f->objectName();
      QTest::keyClick(f, Qt::Key_Tab);
    }
    return names;
  };
  const QStringList sequencer = {"bttnHide",     "bttnExit",     "linkLabel1", "tabControl1",  "bttnTest1", "bttnTest2",
                                 "bttnTest3",    "bttnTest4",    "bttnTest5",  "bttnTest6",    "bttnTest7", "bttnTest8",
                                 "bttnPickFile", "bttnRunClock", "bttnStop",   "bttnRunTimer", "bttnHide"};
  EXPECT_EQ(walk(sequencer.size()).join(' ').toStdString(), sequencer.join(' ').toStdString());

  // Shift+Tab goes the other way round.
  find("bttnHide")->setFocus(Qt::TabFocusReason);
  QTest::keyClick(find("bttnHide"), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), find("bttnRunTimer"));

  find<QTabWidget>("tabControl1")->setCurrentIndex(1);
  const QStringList inputs = {"bttnHide",      "bttnExit",    "linkLabel1",  "tabControl1", "nudInputPollTime",
                              "btnPickLogDir", "bttnCtr1Res", "bttnCtr2Res", "bttnHide"};
  EXPECT_EQ(walk(inputs.size()).join(' ').toStdString(), inputs.join(' ').toStdString());
}

struct ScaleCase {
  double x, y;
  QRect design;
  QRect expected;
};

TEST(DesignScaleTest, ScalesEdgesSoNeighboursStayNeighbours) {
  const ScaleCase cases[] = {
      {1.0, 1.0, {6, 7, 317, 272}, {6, 7, 317, 272}},
      {1.5, 2.0, {10, 10, 20, 5}, {15, 20, 30, 10}},
      // 0.5 rounds away from zero on both edges: 3.5 -> 4 and 10.5 -> 11.
      {0.5, 0.5, {7, 7, 14, 14}, {4, 4, 7, 7}},
  };
  for (const auto& c : cases) EXPECT_EQ((brevant::DesignScale{c.x, c.y}.apply(c.design)), c.expected);

  // Two controls that touch in the design touch after any scale.
  const brevant::DesignScale odd{1.13, 0.945};
  const QRect left = odd.apply({9, 20, 52, 29});
  const QRect right = odd.apply({61, 20, 52, 29});
  EXPECT_EQ(left.right() + 1, right.left());
}

TEST(DesignScaleTest, AFontOfTheDesignSizeGivesNearlyOneToOne) {
  // Whatever font is installed, 8.25 pt at 96 dpi is about 6 x 13.
  const auto scale = brevant::DesignScale::forFont(brevant::windowFont());
  EXPECT_GT(scale.x, 0.8);
  EXPECT_LT(scale.x, 1.35);
  EXPECT_GT(scale.y, 0.8);
  EXPECT_LT(scale.y, 1.35);
}

TEST(DesignScaleTest, ABiggerFontGivesABiggerLayout) {
  const auto base = brevant::DesignScale::forFont(brevant::windowFont(8.25));
  const auto big = brevant::DesignScale::forFont(brevant::windowFont(16.5));
  EXPECT_GT(big.x, 1.7 * base.x);
  EXPECT_GT(big.y, 1.7 * base.y);
}

}  // namespace
}  // namespace window_test
