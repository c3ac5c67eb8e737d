#pragma once
// How the program ends: every signal that would end it (the end of a
// session or a kill reaches a desktop program on POSIX systems as SIGTERM
// or SIGHUP) becomes an ordinary close of the window, so the outputs still
// go off and the settings are saved; the display going away takes the same
// steps; and once the window has closed, the program ends.

#include <memory>

namespace brevant {

class Form1;

// The stopping signals of platform::endingSignals() are taken by a thread
// of their own (platform::StopSignals), never by a handler that could
// block; the ignored ones are ignored. Made first in main, before any other
// thread, so that every thread inherits the blocked mask. Until
// closeOnSignal(), a stopping signal ends the process as it would by
// default (nothing is switched on yet); once the window has gone, the
// closing is done and further ones change nothing. Elsewhere (Windows),
// the toolkit closes windows at session end itself and this does nothing.
class WindowSignals {
 public:
  WindowSignals();
  ~WindowSignals();
  WindowSignals(const WindowSignals&) = delete;
  WindowSignals& operator=(const WindowSignals&) = delete;

  // A stopping signal closes `window` on the event loop, as EXIT does. If
  // its thread has not closed it within about a second (a stalled
  // display), the signal's thread closes without it: the run stopped,
  // every output off with the last report, the settings not saved, and
  // the process ends at once with exit code 1.
  void closeOnSignal(Form1& window);
  // Before `window` is destroyed.
  void windowGone();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Runs the window's closing steps from exit() when the process ends before
// the window has closed: Qt's X11 plugin calls exit(1) as soon as the
// connection to the display breaks (the server ended, xkill), with no
// close event and no return from the event loop.
void closeWhenProcessEnds(Form1& window);

// Ends the event loop with `code` once `window` has closed (its `closed`
// signal). Not QCoreApplication::quit(): that asks every window again and
// any one of them can refuse, leaving a program without a window running.
void endWhenClosed(brevant::Form1& window, int code);

}  // namespace brevant
