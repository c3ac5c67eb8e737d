/*
 * Covers two endings of the process: an exit() handler that closes the window still held in one
 * shared pointer, and a queued exit of the event loop once the window reports itself closed.
 */
#include "app/close_on_signal.h"

#include <QCoreApplication>
#include <QThread>
#include <QWidget>
#include <cstdlib>

#include "app/form1.h"

namespace brevant {

namespace {
Form1* windowAtExit = nullptr;  // only while it is open

void closeAtExit() {
  Form1* const window = windowAtExit;
  windowAtExit = nullptr;
  if (window == nullptr) return;
  if (QThread::currentThread() == window->thread()) {
    window->closeForExit();
  } else {
    window->closeWithoutUi();  // the window's own steps belong to its thread
  }
}
}  // namespace

void closeWhenProcessEnds(Form1& window) {
  // The static registers the handler once; a later window only replaces the pointer.
  static const bool registered = std::atexit(&closeAtExit) == 0;
  if (!registered) return;
  windowAtExit = &window;
  const auto forget = [] { windowAtExit = nullptr; };
  QObject::connect(&window, &Form1::closed, forget);
  QObject::connect(&window, &QObject::destroyed, forget);
}

void endWhenClosed(Form1& window, int code) {
  // Queued, so the exit code is set only after the emitting close code has returned to the event
  // loop.
  QObject::connect(
      &window, &Form1::closed, qApp, [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
}

}  // namespace brevant
