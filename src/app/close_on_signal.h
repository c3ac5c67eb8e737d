#pragma once
// How the program ends: every signal that would end it (the end of a
// session or a kill reaches a desktop program on POSIX systems as SIGTERM
// or SIGHUP) becomes an ordinary close of the window, so the outputs still
// go off and the settings are saved; the display going away takes the same
// steps; and once the window has closed, the program ends.

class QWidget;

namespace brevant {

class Form1;

// Closes `window` on the event loop when a stopping signal of
// platform::endingSignals() arrives, and ignores the ignored ones.
// Elsewhere (Windows), the toolkit closes windows at session end itself and
// this does nothing.
void closeOnTerminationSignals(QWidget& window);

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
