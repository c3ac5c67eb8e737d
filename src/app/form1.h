#pragma once
// The main window "Lorimet".

#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

class QDialog;
class QFileDialog;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;

namespace tamsel {
class HidDevice;
}

namespace brevant {

namespace platform {
class Clock;
}
class Program;
struct ProgramSinks;
struct InputReading;
struct RunControls;
struct InputDisplay;
struct Status;
class ControlBuilder;
class LinkLabel;
class ToolTipProvider;

class Form1 : public QWidget {
  Q_OBJECT
 public:
  // On the opened `board` at address `card`, kept by the caller.
  Form1(tamsel::HidDevice* board, short card, QWidget* parent = nullptr);
  // With the clock the run reads (tests: a clock they move themselves).
  Form1(tamsel::HidDevice* board, short card, std::unique_ptr<platform::Clock> clock, QWidget* parent = nullptr);
  ~Form1() override;

  // The closing steps when the process ends without a close event (the
  // display went away); nothing once the window has closed.
  void closeForExit() { Form1_FormClosing(); }
  // From another thread, when this window's thread does not answer: the
  // run stopped and every output off, the settings left as they are.
  void closeWithoutUi();

 signals:
  // The window has closed, however that came about (also while hidden in
  // the notification area, where Qt does not count it as the last window).
  void closed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void InitializeComponent();
  void buildSequencerPage(const ControlBuilder& make);
  void buildInputsPage(const ControlBuilder& make);
  void setTabOrder();
  // Made on the UI thread, for the core made on a worker.
  ProgramSinks windowSinks();
  void init(std::unique_ptr<Program> core);

  void setStatus(const Status& status);
  // On the UI thread: an output indicator, and the "Inputs" page.
  void Lights(int bit);
  void InputLights(const InputReading& reading);

  // Sequencer page
  void bttnPickFile_Click();
  void bttnRunClock_Click();
  void bttnRunTimer_Click();
  void bttnStop_Click();
  // bttnTest1_MouseDown .. bttnTest8_MouseDown and the _MouseUp handlers,
  // with the output's number: each Test button acts on press and release
  // of any mouse button only.
  void bttnTest_MouseDown(int output);
  void bttnTest_MouseUp(int output);
  // The run's side of the page: buttons, status line, step count.
  void applyRunControls(const RunControls& controls);
  void Dsabs();
  void Enabs();

  // Inputs page
  void bttnCtr1Res_Click();
  void bttnCtr2Res_Click();
  void nudInputPollTime_ValueChanged(int value);
  void btnPickLogDir_Click();

  // Lifecycle
  void bttnHide_Click();
  void bttnExit_Click();
  void linkLabel1_LinkClicked(const QString& target);
  void notifyIcon1_MouseDoubleClick();
  void tmrTrayWatchElapsed();
  void Form1_Resize();
  // A file dialog minimised by its own title bar: the window goes along.
  void dialog_Minimised();
  // The file dialogs on the screen (at most one: they are modal).
  std::vector<QDialog*> openDialogs() const;
  void Form1_FormClosing();

  tamsel::HidDevice* board_;
  int _cardAddr;

  // Board, timers, outputs, inputs and the run, assembled by init as for
  // every front end; torn down by the destructor so that no thread outlives
  // the window.
  std::unique_ptr<platform::Clock> clock_;  // until init hands it on
  std::unique_ptr<Program> core_;

  QObject* components = nullptr;
  QSystemTrayIcon* notifyIcon1 = nullptr;
  // Runs only while the window sits in the notification area: should the
  // tray host go away, nothing would be left to bring the window back with.
  QTimer* tmrTrayWatch = nullptr;
  ToolTipProvider* toolTip1 = nullptr;
  // Made at their first use and kept from then on: building two file
  // dialogs at start-up doubles the time to the first window.
  QFileDialog* openFileDialog1 = nullptr;
  QFileDialog* folderBrowserDialog1 = nullptr;
  QString openFileStartFolder_;
  QFileDialog* openFileDialog();
  QFileDialog* folderBrowserDialog();

  QTabWidget* tabControl1 = nullptr;
  QWidget* tabPage1 = nullptr;
  QWidget* tabPage2 = nullptr;
  QLabel* lblcard = nullptr;
  QLabel* lblSteps = nullptr;
  QPushButton* bttnHide = nullptr;
  LinkLabel* linkLabel1 = nullptr;
  QPushButton* bttnExit = nullptr;

  QGroupBox* grpBoxDigOuts = nullptr;
  QLabel* lblBit[8] = {};
  QPushButton* bttnTest[8] = {};
  QLabel* lblStatus = nullptr;
  QPushButton* bttnPickFile = nullptr;
  QPushButton* bttnRunClock = nullptr;
  QPushButton* bttnRunTimer = nullptr;
  QPushButton* bttnStop = nullptr;

  QGroupBox* grpBoxDigIns = nullptr;
  QGroupBox* grpBoxAnaIns = nullptr;
  QLabel* lblInput[5] = {};
  QLabel* lblCtr1Capt = nullptr;
  QLabel* lblCtr2Capt = nullptr;
  QPushButton* bttnCtr1Res = nullptr;
  QPushButton* bttnCtr2Res = nullptr;
  QLabel* lblCtrVal1 = nullptr;
  QLabel* lblCtrVal2 = nullptr;
  QLabel* lblAna1Capt = nullptr;
  QLabel* lblAna2Capt = nullptr;
  QLabel* lblAnaIn1 = nullptr;
  QLabel* lblAnaIn2 = nullptr;
  QLabel* lblDITime = nullptr;
  QSpinBox* nudInputPollTime = nullptr;
  QPushButton* btnPickLogDir = nullptr;

  std::vector<QWidget*> tabStops_;  // the focus order
  bool closed_ = false;
};

}  // namespace brevant
