// brevant: the desktop program.

#include <QApplication>
#include <QMessageBox>
#include <iostream>

#include "app/close_on_signal.h"
#include "app/core/startup.h"
#include "app/form1.h"
#include "card/card.h"
#include "platform/crash_guard.h"
#include "platform/standard_streams.h"

int main(int argc, char** argv) {
  brevant::platform::reopenClosedStandardStreams();
  brevant::platform::guardAgainstCrashes(&tamsel::emergencyOff);
  brevant::WindowSignals stopSignals;  // before any other thread
  // Arguments are ignored, Qt's own options too: only the program's name
  // is handed on.
  int qtArgc = argc > 0 ? 1 : 0;
  QApplication app(qtArgc, argv);
  QApplication::setApplicationName("Lorimet");
  QGuiApplication::setDesktopFileName("lorimet");  // matches the desktop entry on Wayland

  const brevant::StartResult start = brevant::startUp();
  if (start.outcome == brevant::StartOutcome::OtherInstance) {
    QMessageBox::critical(nullptr, brevant::kFatalCaption, brevant::kOtherInstanceText);
    return 0;
  }
  if (start.outcome == brevant::StartOutcome::NoCard) {
    if (!start.openFailure.empty()) std::cerr << "brevant: " << start.openFailure << std::endl;
    QMessageBox::critical(nullptr, brevant::kFatalCaption, brevant::kNoCardText);
    return 0;
  }

  brevant::Form1 window(start.board, static_cast<short>(start.address));
  stopSignals.closeOnSignal(window);
  brevant::closeWhenProcessEnds(window);
  brevant::endWhenClosed(window, 1);
  window.show();
  QApplication::exec();
  stopSignals.windowGone();
  return 1;
}
