// Every control of the window as the user meets it: name, kind, text,
// tooltip, design geometry and its scaled place, look; the focus order;
// nothing cut, nothing overlapping.

#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>

#include "app/window_design.h"
#include "window_fixture.h"

namespace window_test {
namespace {

// ToText: sized to its text, left edge kept (AroundCentre: centre kept).
enum Look : unsigned {
  Plain = 0, Sunken = 1, Light = 2, Centred = 4, Bold = 8, ToText = 16, AroundCentre = 32
};

struct Control {
  const char* name;
  const char* kind;
  const char* parent;
  const char* text;  // as shown after start-up
  const char* tip;
  QRect design;
  unsigned look = Plain;
  double points = 8.25;
};

const Control kControls[] = {
    {"tabControl1", "QTabWidget", "Form1", "", "", {6, 7, 317, 272}},
    {"lblcard", "QLabel", "Form1", "K8055 Address: 0", "Hardware jumper address of the K8055 card",
     {6, 288, 154, 20}, Sunken | Light | Centred},
    {"lblSteps", "QLabel", "Form1", "Steps Done: 0",
     "Number of program steps that have been executed so far", {168, 288, 154, 20},
     Sunken | Light | Centred},
    {"bttnHide", "QPushButton", "Form1", "HIDE", "Minimize to the system tray", {21, 319, 70, 30}},
    {"linkLabel1", "QLabel", "Form1", nullptr,
     "Developer's site: K8055 tips, tricks and FREE software.", {113, 326, 105, 17},
     Centred | ToText | AroundCentre, 10},
    {"bttnExit", "QPushButton", "Form1", "EXIT", "Save settings and exit", {239, 319, 70, 30}},
    // Sequencer
    {"grpBoxDigOuts", "QGroupBox", "tabPage1", "Outputs", "", {9, 9, 290, 145}},
    {"lblStatus", "QLabel", "tabPage1", "OPEN A PROGRAM FILE", "", {10, 162, 289, 25},
     Bold | Centred | Sunken},
    {"bttnPickFile", "QPushButton", "tabPage1", "OPEN\nFILE", "Click to open a program file",
     {11, 196, 60, 38}},
    {"bttnRunClock", "QPushButton", "tabPage1", "RUN BY\nCLOCK",
     "Click to run current program file using clock (time of day)", {87, 196, 60, 38}},
    {"bttnRunTimer", "QPushButton", "tabPage1", "RUN BY\nTIMER",
     "Click to run current program file using timer (elapsed time)", {163, 196, 60, 38}},
    {"bttnStop", "QPushButton", "tabPage1", "STOP", "Click to stop running", {239, 196, 60, 38}},
    {"lblBit1", "QLabel", "grpBoxDigOuts", "Output 1", "", {23, 23, 48, 13}, ToText},
    {"lblBit2", "QLabel", "grpBoxDigOuts", "Output 2", "", {23, 54, 48, 13}, ToText},
    {"lblBit3", "QLabel", "grpBoxDigOuts", "Output 3", "", {23, 85, 48, 13}, ToText},
    {"lblBit4", "QLabel", "grpBoxDigOuts", "Output 4", "", {23, 116, 48, 13}, ToText},
    {"lblBit5", "QLabel", "grpBoxDigOuts", "Output 5", "", {167, 23, 48, 13}, ToText},
    {"lblBit6", "QLabel", "grpBoxDigOuts", "Output 6", "", {167, 54, 48, 13}, ToText},
    {"lblBit7", "QLabel", "grpBoxDigOuts", "Output 7", "", {167, 85, 48, 13}, ToText},
    {"lblBit8", "QLabel", "grpBoxDigOuts", "Output 8", "", {167, 116, 48, 13}, ToText},
    {"bttnTest1", "QPushButton", "grpBoxDigOuts", "Test", "Click to test output 1", {79, 19, 39, 20}},
    {"bttnTest2", "QPushButton", "grpBoxDigOuts", "Test", "Click to test output 2", {79, 50, 39, 20}},
    {"bttnTest3", "QPushButton", "grpBoxDigOuts", "Test", "Click to test output 3", {79, 81, 39, 20}},
    {"bttnTest4", "QPushButton", "grpBoxDigOuts", "Test", "Click to test output 4", {79, 112, 39, 20}},
    {"bttnTest5", "QPushButton", "grpBoxDigOuts", "Test", "Click to test output 5", {223, 19, 39, 20}},
    {"bttnTest6", "QPushButton", "grpBoxDigOuts", "Test", "Click to test output 6", {223, 50, 39, 20}},
    {"bttnTest7", "QPushButton", "grpBoxDigOuts", "Test", "Click to test output 7", {223, 81, 39, 20}},
    {"bttnTest8", "QPushButton", "grpBoxDigOuts", "Test", "Click to test output 8", {223, 112, 39, 20}},
    // Inputs
    {"grpBoxDigIns", "QGroupBox", "tabPage2", "Digital", "", {9, 9, 292, 117}},
    {"grpBoxAnaIns", "QGroupBox", "tabPage2", "Analog", "", {9, 127, 292, 54}},
    {"lblDITime", "QLabel", "tabPage2", "Update (mSec)", "", {15, 189, 78, 13}, ToText},
    {"nudInputPollTime", "QSpinBox", "tabPage2", nullptr,
     "Sets how often the inputs are read from the K8055 card", {15, 207, 82, 20}},
    {"btnPickLogDir", "QPushButton", "tabPage2", "Input Logging Path",
     "Click to select the folder where file of input values will be created", {110, 205, 124, 24}},
    {"lblInput1", "QLabel", "grpBoxDigIns", "Input 1", "Turns green when digital input 1 is on",
     {9, 20, 52, 29}, Centred | Sunken | Light},
    {"lblInput2", "QLabel", "grpBoxDigIns", "Input 2", "Turns green when digital input 2 is on",
     {64, 20, 52, 29}, Centred | Sunken | Light},
    {"lblInput3", "QLabel", "grpBoxDigIns", "Input 3", "Turns green when digital input 3 is on",
     {119, 20, 52, 29}, Centred | Sunken | Light},
    {"lblInput4", "QLabel", "grpBoxDigIns", "Input 4", "Turns green when digital input 4 is on",
     {174, 20, 52, 29}, Centred | Sunken | Light},
    {"lblInput5", "QLabel", "grpBoxDigIns", "Input 5", "Turns green when digital input 5 is on",
     {229, 20, 52, 29}, Centred | Sunken | Light},
    {"lblCtr1Capt", "QLabel", "grpBoxDigIns", "Input 1 Counter", "", {9, 57, 107, 13}, Centred},
    {"lblCtr2Capt", "QLabel", "grpBoxDigIns", "Input 2 Counter", "", {173, 57, 108, 13}, Centred},
    {"bttnCtr1Res", "QPushButton", "grpBoxDigIns", "Reset", "Click to reset counter 1 to zero",
     {12, 77, 47, 29}},
    {"lblCtrVal1", "QLabel", "grpBoxDigIns", "0", "Counter 1 accumulated value", {63, 77, 53, 29},
     Centred | Sunken | Light, 9.75},
    {"bttnCtr2Res", "QPushButton", "grpBoxDigIns", "Reset", "Click to reset counter 2 to zero",
     {176, 77, 47, 29}},
    {"lblCtrVal2", "QLabel", "grpBoxDigIns", "0", "Counter 2 accumulated value", {229, 77, 53, 29},
     Centred | Sunken | Light, 9.75},
    {"lblAna1Capt", "QLabel", "grpBoxAnaIns", "Input 1", "", {15, 25, 40, 13}, Centred | ToText},
    {"lblAnaIn1", "QLabel", "grpBoxAnaIns", "0", "Analog input 1 value (0-255)", {63, 17, 53, 29},
     Centred | Sunken | Light, 10},
    {"lblAna2Capt", "QLabel", "grpBoxAnaIns", "Input 2", "", {179, 25, 40, 13}, Centred | ToText},
    {"lblAnaIn2", "QLabel", "grpBoxAnaIns", "0", "Analog input 2 value (0-255)", {229, 17, 53, 29},
     Centred | Sunken | Light, 10},
};

QString shownText(const QWidget* w) {
  if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
  if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
  return {};
}

class LayoutTest : public WindowTest {};

TEST_F(LayoutTest, EveryControlHasItsNameKindTextTooltipPlaceAndLook) {
  auto& window = open();
  const auto scale = brevant::DesignScale::forFont(window.font());
  for (const Control& c : kControls) {
    SCOPED_TRACE(c.name);
    auto* w = find(c.name);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->inherits(c.kind)) << w->metaObject()->className();
    EXPECT_EQ(w->parentWidget()->objectName(), c.parent);
    if (c.text != nullptr) {
      EXPECT_EQ(shownText(w), c.text);
    }
    EXPECT_EQ(w->toolTip(), c.tip);
    EXPECT_EQ(w->property(brevant::kDesignGeometry).toRect(), c.design);

    const QRect placed = scale.apply(c.design);
    if (c.look & ToText) {
      EXPECT_EQ(w->size(), w->sizeHint());
      const int centreY = placed.y() + placed.height() / 2;
      EXPECT_NEAR(w->y() + w->height() / 2, centreY, 1);
      if (c.look & AroundCentre) {
        EXPECT_NEAR(w->x() + w->width() / 2, placed.x() + placed.width() / 2, 1);
      } else {
        EXPECT_EQ(w->x(), placed.x());
      }
    } else if (!w->inherits("QTabWidget")) {
      EXPECT_EQ(w->geometry(), placed);
    }

    EXPECT_DOUBLE_EQ(w->font().pointSizeF(), c.points);
    EXPECT_EQ(w->font().bold(), (c.look & Bold) != 0);
    if (auto* label = qobject_cast<QLabel*>(w)) {
      if (c.look & Sunken) {
        EXPECT_EQ(label->frameShape(), QFrame::Panel);
        EXPECT_EQ(label->frameShadow(), QFrame::Sunken);
      } else {
        EXPECT_EQ(label->frameShape(), QFrame::NoFrame);
      }
      const Qt::Alignment align = (c.look & Centred) ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter);
      EXPECT_EQ(label->alignment(), align);
      if (c.look & Light) {
        EXPECT_TRUE(label->autoFillBackground());
        EXPECT_EQ(background(label), QApplication::palette().color(QPalette::Light));
      }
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
  std::vector<QWidget*> controls;
  for (const Control& c : kControls) controls.push_back(find(c.name));
  for (QWidget* w : controls) {
    SCOPED_TRACE(w->objectName().toStdString());
    // Labels sized to their text fit it by construction.
    const QString text = shownText(w);
    const bool sizedToText = w->sizeHint() == w->size() && qobject_cast<QLabel*>(w);
    if (!text.isEmpty() && !sizedToText && !w->inherits("QGroupBox")) {
      const QSize need = QFontMetrics(w->font()).size(0, text);
      const QRect room = qobject_cast<QFrame*>(w) ? qobject_cast<QFrame*>(w)->contentsRect()
                                                   : w->rect().adjusted(2, 2, -2, -2);
      EXPECT_LE(need.width(), room.width()) << text.toStdString();
      EXPECT_LE(need.height(), room.height()) << text.toStdString();
    }
    QWidget* parent = w->parentWidget();
    if (!parent->inherits("QStackedWidget")) {
      EXPECT_TRUE(parent->rect().contains(w->geometry())) << "outside its parent";
    }
    for (QWidget* other : controls) {
      if (other == w || other->parentWidget() != parent) continue;
      EXPECT_FALSE(w->geometry().intersects(other->geometry()))
          << "overlaps " << other->objectName().toStdString();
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
  for (const char* name : {"bttnRunClock", "bttnRunTimer", "bttnStop"})
    find(name)->setEnabled(true);

  const auto walk = [&](int steps) {
    QStringList names;
    find("bttnHide")->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < steps; ++i) {
      QWidget* f = QApplication::focusWidget();
      if (f == nullptr) break;
      if (qobject_cast<QTabBar*>(f)) f = f->parentWidget();
      names << f->objectName();
      QTest::keyClick(f, Qt::Key_Tab);
    }
    return names;
  };
  const QStringList sequencer = {
      "bttnHide",  "bttnExit",  "linkLabel1", "tabControl1",  "bttnTest1",    "bttnTest2",
      "bttnTest3", "bttnTest4", "bttnTest5",  "bttnTest6",    "bttnTest7",    "bttnTest8",
      "bttnPickFile", "bttnRunClock", "bttnStop", "bttnRunTimer", "bttnHide"};
  EXPECT_EQ(walk(sequencer.size()).join(' ').toStdString(), sequencer.join(' ').toStdString());

  // Shift+Tab goes the other way round.
  find("bttnHide")->setFocus(Qt::TabFocusReason);
  QTest::keyClick(find("bttnHide"), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), find("bttnRunTimer"));

  find<QTabWidget>("tabControl1")->setCurrentIndex(1);
  const QStringList inputs = {"bttnHide",         "bttnExit",      "linkLabel1",
                              "tabControl1",      "nudInputPollTime", "btnPickLogDir",
                              "bttnCtr1Res",      "bttnCtr2Res",   "bttnHide"};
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
  for (const auto& c : cases)
    EXPECT_EQ((brevant::DesignScale{c.x, c.y}.apply(c.design)), c.expected);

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
