#pragma once
// Every signal that would end the process, and what each does instead, for
// the window and brevant-run alike; and StopSignals, which turns the
// stopping ones (on Windows: the console's and the session's end) into a
// call of a handler on a thread of its own.

#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#include <future>
#else
#include <signal.h>
#endif

namespace brevant::platform {

enum class SignalEnd {
  Stop,    // the closing path: stop the run, every output off, then end
  Ignore,  // the failing call reports it by its result instead
  Crash,   // the process is broken: the last report from the handler, then die as asked
};

struct SignalRule {
  int signal;
  SignalEnd end;
};

// Every signal whose default action ends the process, except SIGKILL and
// SIGSTOP (beyond reach). Windows: the C runtime's few.
const std::vector<SignalRule>& endingSignals();
// The signals of one kind, in the order of the list.
std::vector<int> signalsThat(SignalEnd end);

class StopSignals {
 public:
  using Handler = std::function<void(int signal)>;

  // POSIX: before any other thread exists, so that every thread inherits
  // the blocked mask and only the watcher takes the stopping signals.
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // A signal that came before the handler was set is handed to it now.
  void setHandler(Handler handler);

  // Every output is off and the closing report sent: Windows may now end
  // the process.
  void shutDownDone();

 private:
  void deliver(int signal);

#ifdef _WIN32
  static bool deliverFromOutside(int signal);
  static void awaitShutDown();
  static BOOL WINAPI consoleEvent(DWORD type);
  static void watchSessionEnd(std::promise<HWND>& made);
  static LRESULT CALLBACK sessionMessage(HWND window, UINT message, WPARAM w, LPARAM l);

  static inline std::atomic<int> inFlight_ = 0;
  static inline std::atomic<StopSignals*> instance_ = nullptr;
  static inline HANDLE shutDown_ = nullptr;
  std::promise<HWND> sessionMade_;  // outlives the watcher's use of it
  std::thread sessionWatcher_;
  HWND sessionWindow_ = nullptr;
#else
  void watch();
  sigset_t set_{};
  std::thread watcher_;
#endif

  std::mutex mutex_;
  Handler handler_;
  std::optional<int> pending_;
  bool quitting_ = false;
};

}  // namespace brevant::platform
