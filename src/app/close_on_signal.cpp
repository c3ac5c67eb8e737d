#include "app/close_on_signal.h"

#include <QCoreApplication>
#include <QThread>
#include <QWidget>
#include <cstdlib>

#include "app/form1.h"
#include "card/card.h"
#include "platform/stop_signals.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#endif

namespace brevant {

#ifndef _WIN32
namespace {
int signalPipe[2] = {-1, -1};

// Only async-signal-safe work here: one byte into the pipe.
void onSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const auto n = ::write(signalPipe[1], &byte, 1);
}
}  // namespace

void closeOnTerminationSignals(QWidget& window) {
  if (signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &window);
  QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
    char byte = 0;
    [[maybe_unused]] const auto n = ::read(signalPipe[0], &byte, 1);
    window.close();
  });
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int s : platform::signalsThat(platform::SignalEnd::Stop)) ::sigaction(s, &action, nullptr);
  for (const int s : platform::signalsThat(platform::SignalEnd::Ignore)) ::signal(s, SIG_IGN);
}
#else
void closeOnTerminationSignals(QWidget&) {}
#endif

namespace {
Form1* windowAtExit = nullptr;  // only while it is open

void closeAtExit() {
  Form1* const window = windowAtExit;
  windowAtExit = nullptr;
  if (window == nullptr) return;
  if (QThread::currentThread() == window->thread()) {
    window->closeForExit();
  } else {
    tamsel::closeCard();  // the window's own steps belong to its thread
  }
}
}  // namespace

void closeWhenProcessEnds(Form1& window) {
  static const bool registered = std::atexit(&closeAtExit) == 0;
  if (!registered) return;
  windowAtExit = &window;
  const auto forget = [] { windowAtExit = nullptr; };
  QObject::connect(&window, &Form1::closed, forget);
  QObject::connect(&window, &QObject::destroyed, forget);
}

void endWhenClosed(Form1& window, int code) {
  QObject::connect(
      &window, &Form1::closed, qApp, [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
}

}  // namespace brevant
