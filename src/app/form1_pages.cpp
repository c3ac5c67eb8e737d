// The handlers of the two pages: they hand each event to the part of the
// program that owns it and show what comes back.

#include <QFileDialog>
#include <QPushButton>

#include "app/form1.h"
#include "app/form1_core.h"

namespace brevant {

// ---- Sequencer page

void Form1::bttnPickFile_Click() {}
void Form1::bttnRunClock_Click() {}
void Form1::bttnRunTimer_Click() {}
void Form1::bttnStop_Click() {}

void Form1::bttnTest_MouseDown(int output) { core_->tests->post(output); }
void Form1::bttnTest_MouseUp(int output) { core_->tests->post(-output); }

// ---- Inputs page

void Form1::bttnCtr1Res_Click() { core_->poller->bttnCtr1Res_Click(); }
void Form1::bttnCtr2Res_Click() { core_->poller->bttnCtr2Res_Click(); }

void Form1::nudInputPollTime_ValueChanged(int value) {
  core_->poller->nudInputPollTime_ValueChanged(value);
}

void Form1::btnPickLogDir_Click() {
  std::optional<std::string> chosen;
  if (folderBrowserDialog1->exec() == QDialog::Accepted && !folderBrowserDialog1->selectedFiles().isEmpty())
    chosen = QDir::toNativeSeparators(folderBrowserDialog1->selectedFiles().first()).toStdString();
  core_->poller->btnPickLogDir_Click(chosen);
}

}  // namespace brevant
