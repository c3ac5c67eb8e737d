#pragma once
// The end of a session (or a kill) reaches a desktop program on POSIX
// systems as SIGTERM or SIGHUP; this turns them into an ordinary close of
// the window, so the outputs still go off and the settings are saved.

class QWidget;

namespace brevant {

// Closes `window` on the event loop when SIGTERM, SIGHUP or SIGINT
// arrives. Elsewhere (Windows), the toolkit closes windows at session end
// itself and this does nothing.
void closeOnTerminationSignals(QWidget& window);

}  // namespace brevant
