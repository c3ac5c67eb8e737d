#pragma once
// Every signal that would end the process, and what each does instead, for
// the window and brevant-run alike; and StopSignals, which turns the
// stopping ones (on Windows: the console's and the session's end) into a
// call of a handler on a thread of its own.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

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

  // The platform's watching: the signal thread (POSIX), the console's
  // handler and a hidden window for the session's end (Windows).
  struct Watcher;
  std::unique_ptr<Watcher> watcher_;

  std::mutex mutex_;
  Handler handler_;
  std::optional<int> pending_;
  bool quitting_ = false;
};

}  // namespace brevant::platform
