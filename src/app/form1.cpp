// The window's life: construction and init, minimising into the
// notification area, the link, and closing.

#include "app/form1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

#include "app/core/startup.h"
#include "app/look.h"
#include "card/card.h"
#include "platform/colours.h"

namespace brevant {

Form1::Form1(short card, QWidget* parent) : QWidget(parent), _cardAddr(card) {
  InitializeComponent();
  init();
  // The session ending closes the program without a close event.
  connect(qApp, &QCoreApplication::aboutToQuit, this, &Form1::Form1_FormClosing);
}

Form1::~Form1() = default;

void Form1::init() {
  notifyIcon1->hide();
  initCard(_cardAddr);
  lblSteps->setText(QString("Steps Done: %1").arg(0));
  lblcard->setText(QString("K8055 Address: %1").arg(tamsel::_card.address));

  // One link over the whole text, pointing at the text itself.
  const QString address = linkLabel1->text();
  linkLabel1->setTextFormat(Qt::RichText);
  linkLabel1->setText(QString("<a href=\"%1\">%2</a>")
                          .arg(address.toHtmlEscaped(), address.toHtmlEscaped()));
  linkLabel1->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  linkLabel1->setFocusPolicy(Qt::StrongFocus);

  openFileDialog1->setDirectory(QDir::currentPath());
  bttnRunClock->setEnabled(false);
  bttnRunTimer->setEnabled(false);
  bttnStop->setEnabled(false);
  bttnPickFile->setEnabled(true);
}

void Form1::setStatus(const Status& status) {
  lblStatus->setText(QString::fromStdString(status.text));
  setColours(lblStatus, toQColor(status.back), toQColor(status.fore));
}

// ---- Sequencer page

void Form1::bttnPickFile_Click() {}
void Form1::bttnRunClock_Click() {}
void Form1::bttnRunTimer_Click() {}
void Form1::bttnStop_Click() {}
void Form1::bttnTest_MouseDown(int) {}
void Form1::bttnTest_MouseUp(int) {}

// ---- Inputs page

void Form1::bttnCtr1Res_Click() {}
void Form1::bttnCtr2Res_Click() {}
void Form1::nudInputPollTime_ValueChanged(int) {}
void Form1::btnPickLogDir_Click() {}

// ---- Lifecycle

void Form1::bttnHide_Click() { setWindowState(windowState() | Qt::WindowMinimized); }

void Form1::bttnExit_Click() { close(); }

void Form1::linkLabel1_LinkClicked(const QString& target) {
  // Only a web address goes to the desktop; any other text could start a program.
  const QUrl url(target, QUrl::StrictMode);
  if (url.isValid() && (url.scheme() == "http" || url.scheme() == "https") && !url.host().isEmpty())
    QDesktopServices::openUrl(url);
}

void Form1::notifyIcon1_MouseDoubleClick() {
  showNormal();
  raise();
  activateWindow();
  notifyIcon1->hide();
}

void Form1::Form1_Resize() {
  if (!isMinimized() || closed_) return;
  // Without a notification area, hiding would lose the window: it stays
  // minimised in the task bar instead.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
  notifyIcon1->show();
  QTimer::singleShot(0, this, [this] {
    if (isMinimized()) hide();
  });
}

void Form1::Form1_FormClosing() {
  if (closed_) return;
  closed_ = true;
  tamsel::closeCard();
}

void Form1::closeEvent(QCloseEvent* event) {
  Form1_FormClosing();
  notifyIcon1->hide();
  event->accept();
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
