#pragma once
// How the program ends: the end of a session (or a kill) reaches a desktop
// program on POSIX systems as SIGTERM or SIGHUP, which becomes an ordinary
// close of the window, so the outputs still go off and the settings are
// saved; and once the window has closed, the program ends.

class QWidget;

namespace brevant {

class Form1;

// Closes `window` on the event loop when SIGTERM, SIGHUP or SIGINT
// arrives. Elsewhere (Windows), the toolkit closes windows at session end
// itself and this does nothing.
void closeOnTerminationSignals(QWidget& window);

// Ends the event loop with `code` once `window` has closed (its `closed`
// signal). Not QCoreApplication::quit(): that asks every window again and
// any one of them can refuse, leaving a program without a window running.
void endWhenClosed(brevant::Form1& window, int code);

}  // namespace brevant
