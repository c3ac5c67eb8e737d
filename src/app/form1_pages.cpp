// The handlers of the two pages: they hand each event to the part of the
// program that owns it and show what comes back.

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <filesystem>

#include "app/core/program.h"
#include "app/dialog_minimise.h"
#include "app/form1.h"
#include "app/native_file_name.h"
#include "sequence/loader.h"
#include "sequence/run_state.h"
#include "sequence/status.h"

namespace brevant {

// ---- Sequencer page

namespace {
// Return in a typed path can close the dialog and leave its completion
// list open; it would eat the next click on the window.
int execDialog(QFileDialog* dialog) {
  // Blocks the window only: an application-modal dialog would block the
  // tray icon too, and a window gone into the tray could not come back.
  dialog->setWindowModality(Qt::WindowModal);
  const int result = dialog->exec();
  for (QCompleter* c : dialog->findChildren<QCompleter*>())
    if (c->popup() != nullptr) c->popup()->hide();
  return result;
}
}  // namespace

QFileDialog* Form1::openFileDialog() {
  if (openFileDialog1 == nullptr) {
    openFileDialog1 = new QFileDialog(this);
    openFileDialog1->setObjectName("openFileDialog1");
    new DialogMinimise(openFileDialog1, [this] { dialog_Minimised(); });
    openFileDialog1->setFileMode(QFileDialog::ExistingFile);
    openFileDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    // The list shows only the names; "*" rather than "*.*", which would miss
    // names without a point.
    openFileDialog1->setNameFilters({"Text Files (*.txt)", "All Files (*)"});
    openFileDialog1->setOption(QFileDialog::HideNameFilterDetails);
    openFileDialog1->setDirectory(openFileStartFolder_);
    openFileDialog1->selectFile("*.txt");
  }
  return openFileDialog1;
}

void Form1::bttnPickFile_Click() {
  QFileDialog* dialog = openFileDialog();
  if (execDialog(dialog) != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return;
  const QString chosen = dialog->selectedFiles().first();
  const std::filesystem::path file = nativeFileName(chosen);
  // The load blocks the UI thread; let "Working..." show meanwhile.
  core_->load(file, LocaleForms::fromSystem(), Pipes::Refuse, [this] { lblStatus->repaint(); });
}

void Form1::bttnRunClock_Click() { core_->runByClock(); }
void Form1::bttnRunTimer_Click() { core_->runByTimer(); }
void Form1::bttnStop_Click() { core_->stop(); }

void Form1::applyRunControls(const RunControls& c) {
  bttnPickFile->setEnabled(c.pickFile);
  bttnRunClock->setEnabled(c.runButtons);
  bttnRunTimer->setEnabled(c.runButtons);
  bttnStop->setEnabled(c.stop);
  if (c.testButtons)
    Enabs();
  else
    Dsabs();
  setStatus(c.status);
}

void Form1::Dsabs() {
  for (QPushButton* b : bttnTest) b->setEnabled(false);
}

void Form1::Enabs() {
  for (QPushButton* b : bttnTest) b->setEnabled(true);
}

void Form1::bttnTest_MouseDown(int output) { core_->testDown(output); }
void Form1::bttnTest_MouseUp(int output) { core_->testUp(output); }

// ---- Inputs page

void Form1::bttnCtr1Res_Click() { core_->poller().resetCounter(1); }
void Form1::bttnCtr2Res_Click() { core_->poller().resetCounter(2); }

void Form1::nudInputPollTime_ValueChanged(int value) { core_->poller().setPollInterval(value); }

QFileDialog* Form1::folderBrowserDialog() {
  if (folderBrowserDialog1 == nullptr) {
    folderBrowserDialog1 = new QFileDialog(this);
    folderBrowserDialog1->setObjectName("folderBrowserDialog1");
    new DialogMinimise(folderBrowserDialog1, [this] { dialog_Minimised(); });
    folderBrowserDialog1->setFileMode(QFileDialog::Directory);
    folderBrowserDialog1->setOption(QFileDialog::ShowDirsOnly);
    // Until the first use the folder can only be the one the settings gave.
    folderBrowserDialog1->setDirectory(QString::fromStdString(core_->poller().logfilePath()));
  }
  return folderBrowserDialog1;
}

void Form1::btnPickLogDir_Click() {
  QFileDialog* dialog = folderBrowserDialog();
  std::optional<std::string> chosen;
  if (execDialog(dialog) == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
    chosen = QDir::toNativeSeparators(dialog->selectedFiles().first()).toStdString();
  core_->poller().setLogFolder(chosen);
}

}  // namespace brevant
