// InitializeComponent: every control of the window, where it sits and how
// it looks, and which handler each event goes to.

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>

#include "app/form1.h"
#include "app/group_box.h"
#include "app/link_label.h"
#include "app/look.h"
#include "app/press_release_filter.h"
#include "app/return_clicks.h"
#include "app/tool_tip_provider.h"
#include "app/window_design.h"
#include "inputs/poller.h"  // the poll limits
#include "sequence/run_state.h"
#include "sequence/status.h"

namespace brevant {

namespace {

// Builds the window's widget tree on the UI thread while a worker assembles the core.
// Form1::InitializeComponent makes the tray objects, sets the font and derives one DesignScale
// from it, then hands a ControlBuilder carrying that scale to the two page builders. Positions are
// written in unscaled design units, relative to the parent widget, and are scaled as each control
// is placed. Signals are connected after the controls exist and hold their first values, so
// building them calls no handler. The tab order comes after both pages, because it lists controls
// from each, and focusNextPrevChild later walks that same list.
constexpr Qt::Alignment kCentred = Qt::AlignCenter;

// Filled by position at the calls, so the order of the fields matters: {kCentred, true, true,
// 9.75} means centred, sunken, light background, 9.75 points, not bold. Inserting a field in the
// middle would silently shift the meaning of those lists. An empty {} gives a plain left-aligned
// label in its parent's font.
struct LabelLook {
  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
  bool sunken = false;
  // When false the label gets no background here, so it shows its parent's or one the caller sets
  // afterwards, as for lblStatus.
  bool light = false;
  double pointSize = 0;  // 0: the window's font
  bool bold = false;
};

enum class Sizing { Designed, ToText };

// Read as the PNG it is: a reader left to find the format asks every image
// format plugin first, which loads them all before the window is shown.
QImage windowIconImage() {
  // The path lies in the compiled-in resources, which the Form1 constructor registers before it
  // calls InitializeComponent; without that the read fails.
  QImageReader reader(QStringLiteral(":/icons/lorimet.png"), "png");
  reader.setAutoDetectImageFormat(false);
  // A failed read gives a null image, not an exception: the window and the tray icon would then go
  // without a picture.
  return reader.read();
}

}  // namespace

// Makes the controls of the tables: name, text, look, tooltip, place.
class ControlBuilder {
 public:
  // The tooltip provider is borrowed and must outlive the builder, while the scale is copied. The
  // controls belong to their Qt parents, so the builder itself can be a local that goes once the
  // window is built.
  ControlBuilder(ToolTipProvider* tips, const DesignScale& scale) : tips_(tips), scale_(scale) {}

  // Text and font are set before the label is placed, because a size taken from the text depends
  // on both.
  QLabel* label(QWidget* parent, const QString& name, const QString& text, const QRect& design, const LabelLook& look,
                const QString& tip = {}, Sizing sizing = Sizing::Designed) const {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAlignment(look.align);
    // With neither a size nor bold the label gets no font of its own and follows its parent's, as
    // the output labels follow their group box. Bold with size 0 starts from a copy of the
    // parent's font; a given size starts from windowFont instead.
    if (look.pointSize > 0 || look.bold) {
      QFont f = look.pointSize > 0 ? windowFont(look.pointSize) : parent->font();
      f.setBold(look.bold);
      label->setFont(f);
    }
    if (look.sunken) setSunken(label);
    if (look.light) setBackground(label, lightColour());
    if (!tip.isEmpty()) tips_->SetToolTip(label, tip);
    if (sizing == Sizing::ToText)
      placeSizedToText(label, design, scale_);
    else
      placeDesigned(label, design, scale_);
    return label;
  }

  QPushButton* button(QWidget* parent, const QString& name, const QString& text, const QRect& design,
                      const QString& tip) const {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    tips_->SetToolTip(button, tip);
    placeDesigned(button, design, scale_);
    return button;
  }

  // The face colour set here is also the one Form1::Lights gives an output label that goes off, so
  // an unlit label blends into its box.
  QGroupBox* group(QWidget* parent, const QString& name, const QString& title, const QRect& design) const {
    auto* box = new GroupBox(title, parent);
    box->setObjectName(name);
    setBackground(box, faceColour());
    placeDesigned(box, design, scale_);
    return box;
  }

  // For a control the builder has no method for, such as the poll time spin box, so that it is
  // placed with the same scale as the rest.
  const DesignScale& scale() const { return scale_; }

 private:
  ToolTipProvider* tips_;
  DesignScale scale_;
};

// core_ is still null while this runs, so nothing here may trigger a handler that uses it. The
// texts and numbers given to the controls are starting values; init replaces those that depend on
// the core once it is ready.
void Form1::InitializeComponent() {
  setObjectName("Form1");
  setWindowTitle("Lorimet");
  setWindowIcon(QIcon(QPixmap::fromImage(windowIconImage())));
  // CustomizeWindowHint drops the default title bar buttons, leaving those named here. Maximise is
  // not among them, which fits the fixed size set below.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  // Before the first font: the tray icon's look-up of a notification host
  // needs none, so it overlaps the font database's filling on its worker.
  components = new QObject(this);
  components->setObjectName("components");
  toolTip1 = new ToolTipProvider(components);
  toolTip1->setObjectName("toolTip1");
  // Uses the window icon, so it must come after setWindowIcon. The icon stays hidden until the
  // window goes into the notification area.
  notifyIcon1 = new QSystemTrayIcon(windowIcon(), components);
  notifyIcon1->setObjectName("notifyIcon1");
  notifyIcon1->setToolTip("Tamsel");
  tmrTrayWatch = new QTimer(this);
  tmrTrayWatch->setObjectName("tmrTrayWatch");
  // In milliseconds. The timer is not started here but when the window hides into the notification
  // area, so a vanished tray host is noticed after about a second.
  tmrTrayWatch->setInterval(1000);

  // Must come before the scale, which is computed from this font, and before the children, which
  // inherit it.
  setFont(windowFont());
  const DesignScale scale = DesignScale::forFont(font());
  // Keeps the unscaled rectangle beside the scaled size set next; the two must give the same 328
  // by 359.
  setProperty(kDesignGeometry, QRect(0, 0, 328, 359));
  setFixedSize(scale.apply(QSize(328, 359)));

  const ControlBuilder make(toolTip1, scale);

  tabControl1 = new QTabWidget(this);
  tabControl1->setObjectName("tabControl1");
  placeDesigned(tabControl1, {6, 7, 317, 272}, scale);
  tabPage1 = new QWidget;
  tabPage1->setObjectName("tabPage1");
  // The pages start without a parent; addTab takes them into the tab control, which then deletes
  // them along with itself.
  tabPage2 = new QWidget;
  tabPage2->setObjectName("tabPage2");
  tabControl1->addTab(tabPage1, "Sequencer");
  tabControl1->addTab(tabPage2, "Inputs");
  tabControl1->setCurrentIndex(0);

  lblcard = make.label(this, "lblcard", "No Card", {6, 288, 154, 20}, {kCentred, true, true},
                       "Hardware jumper address of the K8055 card");
  lblSteps = make.label(this, "lblSteps", "0", {168, 288, 154, 20}, {kCentred, true, true},
                        "Number of program steps that have been executed so far");
  bttnHide = make.button(this, "bttnHide", "HIDE", {21, 319, 70, 30}, "Minimize to the system tray");

  // The macro must expand to a string literal. Its text is also the link's target, set in init,
  // and linkLabel1_LinkClicked opens nothing but an http or https address with a host.
  linkLabel1 = new LinkLabel(QStringLiteral(LORIMET_WEB_ADDRESS), this);
  linkLabel1->setObjectName("linkLabel1");
  linkLabel1->setFont(windowFont(10));
  linkLabel1->setAlignment(kCentred);
  toolTip1->SetToolTip(linkLabel1, "Developer's site: K8055 tips, tricks and FREE software.");
  // Centred between the two buttons: HIDE ends at 21 + 70 = 91 and EXIT starts at 239, so the
  // middle of the gap is 165, and this rectangle's is 113 + 52.5 = 165.5.
  placeSizedToText(linkLabel1, {113, 326, 105, 17}, scale, Anchor::Centre);

  bttnExit = make.button(this, "bttnExit", "EXIT", {239, 319, 70, 30}, "Save settings and exit");

  buildSequencerPage(make);
  buildInputsPage(make);
  setTabOrder();

  // Needs both pages built, since these pointers are null before. The Test buttons are left out:
  // they act on press and release, through the filter below, and not on clicks.
  for (QPushButton* b : {bttnHide, bttnExit, bttnPickFile, bttnRunClock, bttnRunTimer, bttnStop, bttnCtr1Res,
                         bttnCtr2Res, btnPickLogDir})
    new ReturnClicks(b);
  connect(bttnPickFile, &QPushButton::clicked, this, &Form1::bttnPickFile_Click);
  connect(bttnRunClock, &QPushButton::clicked, this, &Form1::bttnRunClock_Click);
  connect(bttnRunTimer, &QPushButton::clicked, this, &Form1::bttnRunTimer_Click);
  connect(bttnStop, &QPushButton::clicked, this, &Form1::bttnStop_Click);
  // The index is captured by value because the handlers run long after the loop. Outputs count
  // from 1, so bttnTest[0] drives output 1 and bttnTest[7] output 8.
  for (int i = 0; i < 8; ++i) {
    new PressReleaseFilter(
        bttnTest[i], [this, i] { bttnTest_MouseDown(i + 1); }, [this, i] { bttnTest_MouseUp(i + 1); });
  }
  connect(bttnCtr1Res, &QPushButton::clicked, this, &Form1::bttnCtr1Res_Click);
  connect(bttnCtr2Res, &QPushButton::clicked, this, &Form1::bttnCtr2Res_Click);
  // Connected after buildInputsPage has set its starting value. The setValue in init does reach
  // the handler, with core_ in place by then, unless the loaded interval equals that starting
  // value, which is no change.
  connect(nudInputPollTime, &QSpinBox::valueChanged, this, &Form1::nudInputPollTime_ValueChanged);
  connect(btnPickLogDir, &QPushButton::clicked, this, &Form1::btnPickLogDir_Click);
  connect(bttnHide, &QPushButton::clicked, this, &Form1::bttnHide_Click);
  connect(bttnExit, &QPushButton::clicked, this, &Form1::bttnExit_Click);
  connect(linkLabel1, &LinkLabel::linkClicked, this, &Form1::linkLabel1_LinkClicked);
  // A single click with any button brings the window back. Queued: hiding
  // the icon inside its own mouse event would destroy the widget handling it.
  connect(
      notifyIcon1, &QSystemTrayIcon::activated, this,
      [this](QSystemTrayIcon::ActivationReason) { notifyIcon1_MouseDoubleClick(); }, Qt::QueuedConnection);
  connect(tmrTrayWatch, &QTimer::timeout, this, &Form1::tmrTrayWatchElapsed);
}

void Form1::buildSequencerPage(const ControlBuilder& make) {
  grpBoxDigOuts = make.group(tabPage1, "grpBoxDigOuts", "Outputs", {9, 9, 290, 145});
  // Set before the labels and buttons are made, so that they are created, and the labels sized,
  // with this font.
  grpBoxDigOuts->setFont(windowFont(8.25));

  for (int i = 0; i < 8; ++i) {
    const int n = i + 1;
    // Two columns of four, outputs 1 to 4 on the left and 5 to 8 on the right. For i = 5, output
    // 6, dx is 144 and dy is 31 * 1 = 31, which puts the label at (167, 54) and its button at
    // (223, 50).
    const int dx = i < 4 ? 0 : 144;
    const int dy = 31 * (i % 4);
    // No background of their own: off shows the group box's face.
    lblBit[i] = make.label(grpBoxDigOuts, QString("lblBit%1").arg(n), QString("Output %1").arg(n),
                           {23 + dx, 23 + dy, 48, 13}, {}, {}, Sizing::ToText);
    bttnTest[i] = make.button(grpBoxDigOuts, QString("bttnTest%1").arg(n), "Test", {79 + dx, 19 + dy, 39, 20},
                              QString("Click to test output %1").arg(n));
  }

  // The start text is the one the run state gives before any file.
  const Status start = controlsFor(RunState::NoFile).status;
  lblStatus = make.label(tabPage1, "lblStatus", QString::fromStdString(start.text), {10, 162, 289, 25},
                         {kCentred, true, false, 8.25, true});
  // The builder was told not to give this label a light background, because its colours belong to
  // the status; setStatus replaces both with each new one.
  setColours(lblStatus, toQColor(start.back), toQColor(start.fore));
  // It quotes lines of the sequence file; none of them is markup.
  lblStatus->setTextFormat(Qt::PlainText);

  bttnPickFile = make.button(tabPage1, "bttnPickFile", "OPEN\nFILE", {11, 196, 60, 38}, "Click to open a program file");
  bttnRunClock = make.button(tabPage1, "bttnRunClock", "RUN BY\nCLOCK", {87, 196, 60, 38},
                             "Click to run current program file using clock (time of day)");
  bttnRunTimer = make.button(tabPage1, "bttnRunTimer", "RUN BY\nTIMER", {163, 196, 60, 38},
                             "Click to run current program file using timer (elapsed time)");
  bttnStop = make.button(tabPage1, "bttnStop", "STOP", {239, 196, 60, 38}, "Click to stop running");
}

void Form1::buildInputsPage(const ControlBuilder& make) {
  grpBoxDigIns = make.group(tabPage2, "grpBoxDigIns", "Digital", {9, 9, 292, 117});
  for (int i = 0; i < 5; ++i) {
    const int n = i + 1;
    // Five cells of 52 with gaps of 3: the last starts at 9 + 55 * 4 = 229 and ends at 281, inside
    // the box's 292.
    lblInput[i] =
        make.label(grpBoxDigIns, QString("lblInput%1").arg(n), QString("Input %1").arg(n), {9 + 55 * i, 20, 52, 29},
                   {kCentred, true, true}, QString("Turns green when digital input %1 is on").arg(n));
  }
  lblCtr1Capt = make.label(grpBoxDigIns, "lblCtr1Capt", "Input 1 Counter", {9, 57, 107, 13}, {kCentred});
  lblCtr2Capt = make.label(grpBoxDigIns, "lblCtr2Capt", "Input 2 Counter", {173, 57, 108, 13}, {kCentred});
  bttnCtr1Res = make.button(grpBoxDigIns, "bttnCtr1Res", "Reset", {12, 77, 47, 29}, "Click to reset counter 1 to zero");
  // The number is a placeholder, as in the other value labels; InputLights overwrites it with the
  // first reading.
  lblCtrVal1 = make.label(grpBoxDigIns, "lblCtrVal1", "65535", {63, 77, 53, 29}, {kCentred, true, true, 9.75},
                          "Counter 1 accumulated value");
  bttnCtr2Res =
      make.button(grpBoxDigIns, "bttnCtr2Res", "Reset", {176, 77, 47, 29}, "Click to reset counter 2 to zero");
  lblCtrVal2 = make.label(grpBoxDigIns, "lblCtrVal2", "65535", {229, 77, 53, 29}, {kCentred, true, true, 9.75},
                          "Counter 2 accumulated value");

  grpBoxAnaIns = make.group(tabPage2, "grpBoxAnaIns", "Analog", {9, 127, 292, 54});
  lblAna1Capt = make.label(grpBoxAnaIns, "lblAna1Capt", "Input 1", {15, 25, 40, 13}, {kCentred}, {}, Sizing::ToText);
  lblAnaIn1 = make.label(grpBoxAnaIns, "lblAnaIn1", "255", {63, 17, 53, 29}, {kCentred, true, true, 10},
                         "Analog input 1 value (0-255)");
  lblAna2Capt = make.label(grpBoxAnaIns, "lblAna2Capt", "Input 2", {179, 25, 40, 13}, {kCentred}, {}, Sizing::ToText);
  lblAnaIn2 = make.label(grpBoxAnaIns, "lblAnaIn2", "255", {229, 17, 53, 29}, {kCentred, true, true, 10},
                         "Analog input 2 value (0-255)");

  lblDITime = make.label(tabPage2, "lblDITime", "Update (mSec)", {15, 189, 78, 13}, {}, {}, Sizing::ToText);

  nudInputPollTime = new QSpinBox(tabPage2);
  nudInputPollTime->setObjectName("nudInputPollTime");
  // The same limits iniReader checks, so an interval accepted from the file is not clamped here.
  // The range has to precede setValue: a spin box starts with 0 to 99 and would cut the value to
  // 99.
  nudInputPollTime->setRange(kMinPollTime, kMaxPollTime);
  nudInputPollTime->setSingleStep(100);
  nudInputPollTime->setGroupSeparatorShown(true);
  // A typed number counts once it is committed (Return, leaving the box),
  // not at every digit on the way to it.
  nudInputPollTime->setKeyboardTracking(false);
  nudInputPollTime->setValue(kMaxPollTime);  // before its handler is connected: no handler runs
  toolTip1->SetToolTip(nudInputPollTime, "Sets how often the inputs are read from the K8055 card");
  placeDesigned(nudInputPollTime, {15, 207, 82, 20}, make.scale());

  btnPickLogDir = make.button(tabPage2, "btnPickLogDir", "Input Logging Path", {110, 205, 124, 24},
                              "Click to select the folder where file of input values will be created");
}

void Form1::setTabOrder() {
  // HIDE, EXIT, the link, the tabs; then Sequencer (STOP before RUN BY
  // TIMER) and Inputs. The tab bar is the tab control's stop.
  tabStops_ = {bttnHide,         bttnExit,      linkLabel1,  tabControl1->findChild<QTabBar*>(),
               bttnTest[0],      bttnTest[1],   bttnTest[2], bttnTest[3],
               bttnTest[4],      bttnTest[5],   bttnTest[6], bttnTest[7],
               bttnPickFile,     bttnRunClock,  bttnStop,    bttnRunTimer,
               nudInputPollTime, btnPickLogDir, bttnCtr1Res, bttnCtr2Res};
  // Links neighbours only, 19 pairs for the 20 stops; the wrap from last to first is made in
  // focusNextPrevChild. Writing i + 1 < size() avoids the unsigned wrap that size() - 1 has on an
  // empty list.
  for (std::size_t i = 0; i + 1 < tabStops_.size(); ++i) QWidget::setTabOrder(tabStops_[i], tabStops_[i + 1]);
  // The first stop has the focus when the window first becomes active.
  bttnHide->setFocus(Qt::OtherFocusReason);
}

// Qt's focus chain gets tangled by widgets inside widgets (the tab
// control's pages); Tab and Shift+Tab walk the list itself.
bool Form1::focusNextPrevChild(bool next) {
  // Child widgets pass Tab up to their window, so this one method serves them all. The count is
  // made signed because stepping backwards gives negative indices.
  const auto n = static_cast<int>(tabStops_.size());
  const auto at = std::find(tabStops_.begin(), tabStops_.end(), QApplication::focusWidget());
  // Focus is nowhere, or on a widget outside the list: Qt's own chain decides.
  if (at == tabStops_.end()) return QWidget::focusNextPrevChild(next);
  const int from = static_cast<int>(at - tabStops_.begin());
  // Tries each other stop at most once, nearest first, and ends before coming back to the start.
  for (int k = 1; k < n; ++k) {
    // In C++ the remainder of a negative number is negative or zero, hence the added n and second
    // remainder. Shift+Tab from HIDE: from = 0, k = 1 gives -1 % 20 = -1, then 19, the last stop.
    QWidget* w = tabStops_[static_cast<std::size_t>(((from + (next ? k : -k)) % n + n) % n)];
    // Controls on the tab page not in front are not visible, so they are passed over. With
    // Sequencer in front, Shift+Tab from HIDE skips 19 to 16 and lands on 15, RUN BY TIMER, if
    // that is enabled.
    if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
      w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
  }
  // No other stop can take the focus, so it stays where it is.
  return false;
}

}  // namespace brevant
