// brevant: the desktop program.

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSettings>
#include <cstring>
#include <future>
#include <iostream>
#include <optional>
#include <thread>

#include "app/close_on_signal.h"
#include "app/core/startup.h"
#include "app/first_paint_mark.h"
#include "app/form1.h"
#include "app/startup_trace.h"
#include "app/window_design.h"
#include "card/card.h"
#include "platform/crash_guard.h"
#include "platform/standard_streams.h"
#include "tools/command_line.h"

namespace {

// --help and --version are answered on stdout before Qt wants a display,
// as every desktop program does; every other argument is ignored.
std::optional<int> answeredOnStdout(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::cout << brevant::tools::versionText("brevant") << '\n';
    } else if (std::strcmp(argv[i], "--help") == 0) {
      std::cout << "Usage: brevant\n"
                   "Lorimet: opens a sequence file and plays it on the eight outputs of a K8055\n"
                   "board, by the time of day or by the time since the start, in a window.\n"
                   "Other arguments are ignored. Without a window: brevant-run(1), brevant-check(1).\n"
                   "\n"
                   "  --help     Print this help and exit\n"
                   "  --version  Print the version and exit\n";
    } else {
      continue;
    }
    return brevant::tools::standardOutputWritten("brevant") ? 0 : brevant::tools::kWriteFailed;
  }
  return std::nullopt;
}

// The fonts, the longest step before the window, on a worker: the
// system's font configuration loads beside the application's start, then
// the font database fills beside the card probe and the tray icon.
class FontsAhead {
 public:
  FontsAhead()
      : worker_([made = made_.get_future()]() mutable {
          brevant::loadSystemFonts();
          if (made.get()) brevant::prepareWindowFonts();
        }) {}
  ~FontsAhead() { join(); }
  FontsAhead(const FontsAhead&) = delete;
  FontsAhead& operator=(const FontsAhead&) = delete;

  void applicationMade() { tell(true); }
  void join() {
    tell(false);
    if (worker_.joinable()) worker_.join();
  }

 private:
  void tell(bool made) {
    if (told_) return;
    told_ = true;
    made_.set_value(made);
  }
  std::promise<bool> made_;
  bool told_ = false;
  std::thread worker_;  // last: starts once the rest is made
};

}  // namespace

int main(int argc, char** argv) {
  auto& trace = brevant::StartupTrace::instance();
  trace.mark("main");
  brevant::platform::reopenClosedStandardStreams();
  if (const auto code = answeredOnStdout(argc, argv)) return *code;
  brevant::platform::guardAgainstCrashes(&tamsel::emergencyOff);
  brevant::WindowSignals stopSignals;  // before any other thread
  FontsAhead fonts;
  // Qt's file dialog keeps its history in the user's QtProject.conf; the
  // program keeps nothing beyond lorimet.ini, so the user scope points where
  // no file can be read or made (a folder under a device), even by root.
  for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat})
    QSettings::setPath(format, QSettings::UserScope, "/dev/null/lorimet-keeps-no-qt-settings");
  // Other arguments are ignored, Qt's own options too: only the program's
  // name is handed on.
  int qtArgc = argc > 0 ? 1 : 0;
  QApplication app(qtArgc, argv);
  QApplication::setApplicationName("Lorimet");
  QGuiApplication::setDesktopFileName("lorimet");  // matches the desktop entry on Wayland
  fonts.applicationMade();
  const auto joinFontsFirst = qScopeGuard([&fonts] { fonts.join(); });  // before the application goes
  trace.mark("application");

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

  trace.mark("board opened");

  brevant::Form1 window(start.board, static_cast<short>(start.address));
  fonts.join();
  trace.mark("window built");
  brevant::FirstPaintMark paintMark;
  if (trace.enabled()) window.installEventFilter(&paintMark);
  stopSignals.closeOnSignal(window);
  brevant::closeWhenProcessEnds(window);
  brevant::endWhenClosed(window, 1);
  window.show();
  trace.mark("shown");
  QApplication::exec();
  stopSignals.windowGone();
  return 1;
}
