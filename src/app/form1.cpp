// The window's life: construction and init, minimising into the
// notification area, the link, closing and teardown.

#include "app/form1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <future>

#include "app/core/program.h"
#include "app/core/settings.h"
#include "app/link_label.h"
#include "app/look.h"
#include "app/startup_trace.h"
#include "app/status_line.h"
#include "card/card.h"
#include "inputs/input_display.h"
#include "outputs/indicators.h"
#include "sequence/run_state.h"
#include "sequence/status.h"

// Resources of a static library are registered by hand, from the global
// namespace.
static void initWindowResources() { Q_INIT_RESOURCE(lorimet); }

namespace brevant {

Form1::Form1(tamsel::HidDevice* board, short card, QWidget* parent)
    : Form1(board, card, platform::makeWallClock(), parent) {}

Form1::Form1(tamsel::HidDevice* board, short card, std::unique_ptr<platform::Clock> clock, QWidget* parent)
    : QWidget(parent), board_(board), _cardAddr(card), clock_(std::move(clock)) {
  initWindowResources();
  // The core's start (the settings read, the board's start-up reports, the
  // timers and their threads) touches no control: it runs on a worker while
  // the controls are built, and is waited for before anything is shown.
  auto core = std::async(std::launch::async, [this, sinks = windowSinks()]() mutable {
    return std::make_unique<Program>(board_, _cardAddr, iniReader(), std::move(sinks), std::move(clock_));
  });
  InitializeComponent();
  StartupTrace::instance().mark("controls built");
  init(core.get());
  // The session ending quits the program without a close event.
  connect(qApp, &QCoreApplication::aboutToQuit, this, &Form1::Form1_FormClosing);
}

Form1::~Form1() {
  if (core_) core_->shutDown();
}

ProgramSinks Form1::windowSinks() {
  ProgramSinks sinks;
  // Workers reach the window through this; the event loop runs what they post.
  sinks.post = [this](std::function<void()> fn) {
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
  };
  sinks.lights = [this](std::int32_t bit) { Lights(bit); };
  sinks.inputLights = [this](const InputReading& r) { InputLights(r); };
  sinks.run.controlsChanged = [this](const RunControls& c) { applyRunControls(c); };
  sinks.run.progress = [this](std::int64_t done) { lblSteps->setText(QString::fromStdString(stepsDoneText(done))); };
  sinks.run.heartbeat = [this](Colour back) { setBackground(lblStatus, toQColor(back)); };
  return sinks;
}

void Form1::init(std::unique_ptr<Program> core) {
  notifyIcon1->hide();
  core_ = std::move(core);
  lblSteps->setText(QString::fromStdString(stepsDoneText(0)));
  lblcard->setText(QString("K8055 Address: %1").arg(core_->card()._card.address));
  // One link over the whole text, pointing at the text itself.
  linkLabel1->setLink(linkLabel1->text());
  openFileStartFolder_ = QDir::currentPath();
  core_->showControls();
  nudInputPollTime->setValue(core_->poller().inputPollTime());
  // Shows and writes the start-up reading, then polls.
  core_->startPolling();
}

void Form1::setStatus(const Status& status) {
  // A bad line of any length is quoted: only what fits is shown.
  lblStatus->setText(statusLineText(status.text, lblStatus->fontMetrics(), lblStatus->contentsRect().width()));
  setColours(lblStatus, toQColor(status.back), toQColor(status.fore));
}

void Form1::Lights(int bit) {
  if (const auto change = brevant::Lights(bit))
    setBackground(lblBit[change->label - 1], change->on ? toQColor(colours::LightGreen) : faceColour());
}

void Form1::InputLights(const InputReading& reading) {
  const InputDisplay d = brevant::InputLights(reading);
  for (std::size_t i = 0; i < 5; ++i)
    setBackground(lblInput[i], d.inputOn[i] ? toQColor(colours::LightGreen) : lightColour());
  lblCtrVal1->setText(QString::fromStdString(d.ctrVal1));
  lblCtrVal2->setText(QString::fromStdString(d.ctrVal2));
  lblAnaIn1->setText(QString::fromStdString(d.anaIn1));
  lblAnaIn2->setText(QString::fromStdString(d.anaIn2));
}

// ---- Lifecycle

void Form1::bttnHide_Click() {
  // After the click has been handled in full: hiding the window inside its
  // own mouse release leaves the next click on the tray icon unseen.
  QTimer::singleShot(0, this, [this] { setWindowState(windowState() | Qt::WindowMinimized); });
}

void Form1::bttnExit_Click() { close(); }

void Form1::linkLabel1_LinkClicked(const QString& target) {
  // Only a web address goes to the desktop: any other text could name a
  // program or a file to open.
  const QUrl url(target, QUrl::StrictMode);
  if (url.isValid() && (url.scheme() == "http" || url.scheme() == "https") && !url.host().isEmpty())
    QDesktopServices::openUrl(url);
}

void Form1::notifyIcon1_MouseDoubleClick() {
  tmrTrayWatch->stop();
  showNormal();
  raise();
  activateWindow();
  // A dialog that was open went away with the window; it comes back on top.
  for (QDialog* dialog : openDialogs()) {
    dialog->showNormal();
    dialog->raise();
    dialog->activateWindow();
  }
  notifyIcon1->hide();
}

void Form1::Form1_Resize() {
  if (!isMinimized() || closed_) return;
  // Without a notification area, hiding would lose the window: it stays
  // minimised in the task bar instead.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
  notifyIcon1->show();
  QTimer::singleShot(0, this, [this] {
    // Restored before this ran: the window stays, so the icon goes.
    if (!isMinimized()) {
      notifyIcon1->hide();
      return;
    }
    // Its open dialog goes along, whether the window manager takes it or not.
    for (QDialog* dialog : openDialogs())
      if (!dialog->isMinimized()) dialog->showMinimized();
    hide();
    tmrTrayWatch->start();
  });
}

std::vector<QDialog*> Form1::openDialogs() const {
  std::vector<QDialog*> open;
  for (QDialog* dialog : findChildren<QDialog*>(Qt::FindDirectChildrenOnly))
    if (dialog->isVisible()) open.push_back(dialog);
  return open;
}

// A dialog minimised on its own: the window goes with it, as if it had
// been minimised itself, unless it went already.
void Form1::dialog_Minimised() {
  if (closed_ || !isVisible() || isMinimized()) return;
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    setWindowState(windowState() | Qt::WindowMinimized);
    return;
  }
  // Straight into the notification area: a minimise request to the window
  // manager, with the dialog already minimised, can come back late and
  // minimise the window again once it has been brought back.
  notifyIcon1->show();
  hide();
  tmrTrayWatch->start();
}

void Form1::tmrTrayWatchElapsed() {
  if (closed_ || isVisible()) {
    tmrTrayWatch->stop();
    return;
  }
  // The tray host has gone (crashed, or the panel was removed): bring the
  // window back as a click on the icon would.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) notifyIcon1_MouseDoubleClick();
}

void Form1::Form1_FormClosing() {
  if (closed_) return;
  closed_ = true;
  tmrTrayWatch->stop();
  // A typed interval not yet confirmed counts, as when EXIT takes the focus
  // from the box; the close box and a signal take nothing from it.
  nudInputPollTime->interpretText();
  // Stop asked, polling ended, the last report (every output off), the
  // settings saved; nothing may wait for the window from here on.
  core_->close(true);
}

void Form1::closeWithoutUi() { core_->closeWithoutUi(); }

void Form1::closeEvent(QCloseEvent* event) {
  Form1_FormClosing();
  notifyIcon1->hide();
  event->accept();
  emit closed();
}

void Form1::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) Form1_Resize();
}

void Form1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Form1_Resize();
}

}  // namespace brevant
