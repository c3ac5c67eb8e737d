// brevant-run: plays a sequence file on the board without a window.
//
//   brevant-run --by-clock FILE   steps at their time of day, until stopped
//   brevant-run --by-timer FILE   steps at their time since the start; ends
//                                 once every step has fired
//
// SIGINT, SIGTERM, SIGHUP and SIGQUIT act as STOP: however the run ends,
// every output goes off. Every status text and every new step count goes
// to stdout, one per line, as it happens.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/core/settings.h"
#include "app/core/startup.h"
#include "card/card.h"
#include "inputs/poller.h"
#include "outputs/outputs.h"
#include "platform/clock.h"
#include "platform/event_queue.h"
#include "platform/timer.h"
#include "platform/ui_call.h"
#include "sequence/loader.h"
#include "sequence/run_loop.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <signal.h>

#include <csignal>
#endif

namespace {

constexpr int kExitOk = 0;
constexpr int kExitLoadFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoCard = 3;
constexpr int kExitOtherInstance = 4;

const char* const kUsage =
    "usage: brevant-run --by-clock FILE\n"
    "       brevant-run --by-timer FILE\n"
    "Plays a sequence file on the first K8055 board found: by clock, each step\n"
    "at its time of day until stopped; by timer, each step at its time since the\n"
    "start, ending once every step has fired. SIGINT, SIGTERM, SIGHUP or SIGQUIT\n"
    "stops the run.\n";

// Turns the signals that end a process (on Windows: Ctrl+C, Ctrl+Break,
// closing the console, logging off and shutting down) into calls of a
// handler on a thread of its own. A signal that comes before the handler is
// set waits for it.
class StopSignals {
 public:
  using Handler = std::function<void(int signal)>;

  StopSignals() {
#ifdef _WIN32
    shutDown_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);  // released by the end of the process
    instance_ = this;
    SetConsoleCtrlHandler(&StopSignals::consoleEvent, TRUE);
    std::future<HWND> window = sessionMade_.get_future();
    sessionWatcher_ = std::thread([this] { watchSessionEnd(sessionMade_); });
    sessionWindow_ = window.get();
#else
    // Blocked here, before any other thread exists, so every thread
    // inherits the mask and only the watcher takes them.
    sigemptyset(&set_);
    for (const int s : kStopSignals) sigaddset(&set_, s);
    pthread_sigmask(SIG_BLOCK, &set_, nullptr);
    // A shell starts background commands with SIGINT ignored, and an ignored
    // signal never reaches sigwait; here each of them is always STOP.
    for (const int s : kStopSignals) std::signal(s, SIG_DFL);
    // A reader of stdout that goes away must not end the run unswitched.
    std::signal(SIGPIPE, SIG_IGN);
    watcher_ = std::thread([this] { watch(); });
#endif
  }
  ~StopSignals() {
#ifdef _WIN32
    shutDownDone();
    SetConsoleCtrlHandler(&StopSignals::consoleEvent, FALSE);
    instance_ = nullptr;
    // A handler that found this object before it was unhooked is let finish.
    while (inFlight_ > 0) Sleep(1);
    if (sessionWindow_ != nullptr) PostMessageW(sessionWindow_, WM_CLOSE, 0, 0);
    sessionWatcher_.join();
#else
    {
      std::lock_guard lock(mutex_);
      quitting_ = true;
    }
    pthread_kill(watcher_.native_handle(), SIGTERM);
    watcher_.join();
#endif
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  void setHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
    if (pending_ && handler_) {
      handler_(*pending_);
      pending_.reset();
    }
  }

  // Every output is off and the closing report sent: Windows may now end
  // the process.
  void shutDownDone() {
#ifdef _WIN32
    if (shutDown_ != nullptr) SetEvent(shutDown_);
#endif
  }

 private:
  void deliver(int signal) {
    std::lock_guard lock(mutex_);
    if (quitting_) return;
    if (handler_) {
      handler_(signal);
    } else {
      pending_ = signal;
    }
  }

#ifdef _WIN32
  // Hands a signal from a thread of the system's to the object, if it is
  // still there; false when it is gone.
  static bool deliverFromOutside(int signal) {
    ++inFlight_;
    StopSignals* const self = instance_;
    if (self != nullptr) self->deliver(signal);
    --inFlight_;
    return self != nullptr;
  }

  // Windows ends the process as soon as the handler of a console close or
  // of the session's end returns: wait for the shutdown, but return before
  // Windows' own limit of about 5 s.
  static void awaitShutDown() {
    if (shutDown_ != nullptr) WaitForSingleObject(shutDown_, 4000);
  }

  static BOOL WINAPI consoleEvent(DWORD type) {
    if (!deliverFromOutside(type == CTRL_C_EVENT ? 2 : 15)) return FALSE;
    if (type == CTRL_CLOSE_EVENT) awaitShutDown();
    return TRUE;
  }

  // A console program that has loaded user32.dll (Qt does) hears of log-off
  // and shut-down only as messages to a top-level window: a hidden one, on
  // a thread of its own.
  static void watchSessionEnd(std::promise<HWND>& made) {
    WNDCLASSW kind{};
    kind.lpfnWndProc = &StopSignals::sessionMessage;
    kind.hInstance = GetModuleHandleW(nullptr);
    kind.lpszClassName = L"brevant-run session end";
    RegisterClassW(&kind);
    HWND window = CreateWindowExW(0, kind.lpszClassName, L"brevant-run", WS_OVERLAPPED, 0, 0, 0, 0,
                                  nullptr, nullptr, kind.hInstance, nullptr);
    made.set_value(window);
    if (window == nullptr) return;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  }

  static LRESULT CALLBACK sessionMessage(HWND window, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
      case WM_QUERYENDSESSION:
        return TRUE;
      case WM_ENDSESSION:
        if (w != FALSE && deliverFromOutside(15)) awaitShutDown();
        return 0;
      case WM_CLOSE:
        DestroyWindow(window);
        return 0;
      case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
      default:
        return DefWindowProcW(window, message, w, l);
    }
  }

  static inline std::atomic<int> inFlight_ = 0;
  static inline std::atomic<StopSignals*> instance_ = nullptr;
  static inline HANDLE shutDown_ = nullptr;
  std::promise<HWND> sessionMade_;  // outlives the watcher's use of it
  std::thread sessionWatcher_;
  HWND sessionWindow_ = nullptr;
#else
  static constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

  void watch() {
    for (;;) {
      int signal = 0;
      if (sigwait(&set_, &signal) != 0) continue;
      {
        std::lock_guard lock(mutex_);
        if (quitting_) return;
      }
      deliver(signal);
    }
  }
  sigset_t set_{};
  std::thread watcher_;
#endif

  std::mutex mutex_;
  Handler handler_;
  std::optional<int> pending_;
  bool quitting_ = false;
};

// stdout, one line per change, flushed at once for whoever reads the pipe.
class Printer {
 public:
  void status(const std::string& text) {
    if (text == lastStatus_) return;
    lastStatus_ = text;
    std::cout << text << std::endl;
  }
  void steps(std::int64_t n) {
    if (n == lastSteps_) return;
    lastSteps_ = n;
    std::cout << brevant::stepsDoneText(n) << std::endl;
  }

 private:
  std::string lastStatus_;
  std::optional<std::int64_t> lastSteps_;
};

struct Arguments {
  bool byClock = false;
  std::filesystem::path file;
};

std::optional<Arguments> parseArguments(int argc, char** argv) {
  if (argc != 3) return std::nullopt;
  const std::string mode = argv[1];
  if (mode != "--by-clock" && mode != "--by-timer") return std::nullopt;
  return Arguments{mode == "--by-clock", brevant::pathFromNative(argv[2])};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::cout << kUsage;
    return kExitOk;
  }
  const std::optional<Arguments> args = parseArguments(argc, argv);
  if (!args) {
    std::cerr << kUsage;
    return kExitUsage;
  }

  StopSignals signals;

  const brevant::StartResult start = brevant::startUp();
  if (start.outcome == brevant::StartOutcome::OtherInstance) {
    std::cerr << brevant::kOtherInstanceText << std::endl;
    return kExitOtherInstance;
  }
  if (start.outcome == brevant::StartOutcome::NoCard) {
    std::cerr << brevant::kNoCardText << std::endl;
    if (!start.openFailure.empty()) std::cerr << start.openFailure << std::endl;
    return kExitNoCard;
  }
  brevant::initCard(start.address);

  auto timers = brevant::platform::makeAsioTimerFactory();
  // Never attached: there are no indicators, so switching never waits for one.
  brevant::platform::UiCall noIndicators;
  brevant::Outputs outputs(*timers, noIndicators, [](int) {});

  Printer printer;
  // A pipe is refused: waiting here for its writer, no signal could stop us.
  const brevant::LoadOutcome load =
      brevant::loadSequenceFile(args->file, brevant::LocaleForms::fromSystem());
  if (!load.table) {
    std::cerr << load.status.text << std::endl;
    tamsel::closeCard();
    return kExitLoadFailed;
  }
  printer.steps(0);
  printer.status(load.status.text);

  // The inputs are polled and logged as by the window, with nothing shown;
  // the settings are only read here, never written.
  const brevant::Settings settings = brevant::iniReader();
  brevant::InputPoller poller(*timers, brevant::showNothing(), settings._InputPollTime,
                              settings._LogfilePath);
  poller.start();

  brevant::platform::EventQueue events;
  auto clock = brevant::platform::makeWallClock();
  brevant::RunBindings bindings;
  bindings.arm = [&outputs](int bitNr, int funct, int t1, int t2) { outputs.arm(bitNr, funct, t1, t2); };
  bindings.closer = [&outputs] { outputs.closer(); };
  bindings.post = [&events](std::function<void()> fn) { events.post(std::move(fn)); };
  brevant::RunObserver observer;
  observer.controlsChanged = [&printer](const brevant::RunControls& c) { printer.status(c.status.text); };
  observer.progress = [&printer](std::int64_t n) { printer.steps(n); };
  brevant::Sequencer sequencer(*clock, std::move(bindings), std::move(observer));
  sequencer.setFileLoaded(true);

  int stoppedBy = 0;
  signals.setHandler([&](int signal) {
    events.post([&, signal] {
      if (stoppedBy == 0) stoppedBy = signal;
      sequencer.bttnStop_Click();
    });
  });

  if (args->byClock) {
    sequencer.bttnRunClock_Click(*load.table);
  } else {
    sequencer.bttnRunTimer_Click(*load.table);
  }
  events.runUntil([&] { return sequencer.state() == brevant::RunState::Loaded; });
  signals.setHandler(nullptr);  // nothing is left to stop
  sequencer.waitForClosers();
  poller.stop();
  tamsel::closeCard();
  timers->shutdown();  // no tick or expiry runs past here
  signals.shutDownDone();

  switch (sequencer.lastRunEnd()) {
    case brevant::RunEnd::Failed:
      return kExitLoadFailed;
    case brevant::RunEnd::Stopped:
      // Stopping is how a run by clock ends; a run by timer cut short says so.
      return args->byClock ? kExitOk : 128 + stoppedBy;
    default:
      return kExitOk;
  }
}
