// brevant-run: plays a sequence file on the board without a window.
//
//   brevant-run [--card N] [--events] --by-clock FILE   steps at their time
//                                 of day, until stopped
//   brevant-run [--card N] [--events] --by-timer FILE   steps at their time
//                                 since the start; ends once all have fired
//   brevant-run [--card N] --all-off   every output off, after a crash
//   brevant-run --list            the boards found, and who may open them
//
// Every signal that would end the process acts as STOP (SIGPIPE and SIGXFSZ
// are ignored); a crash still sends the all-off report last. However the
// run ends, every output goes off. Every status text and every new step
// count goes to stdout, one per line, as it happens.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/core/program.h"
#include "app/core/settings.h"
#include "app/core/startup.h"
#include "card/card.h"
#include "platform/console.h"
#include "platform/crash_guard.h"
#include "platform/event_queue.h"
#include "platform/line_writer.h"
#include "platform/paths.h"
#include "platform/standard_streams.h"
#include "platform/stop_signals.h"
#include "platform/terminal_text.h"
#include "timeline/catch_up.h"
#include "timeline/trace_lines.h"
#include "tools/board_list.h"
#include "tools/command_line.h"
#include "tools/event_line.h"
#include "tools/mqtt_link.h"
#include "tools/run_command_line.h"
#include "tools/service_notify.h"

namespace {

// stdout, one line per change, through the line writer: a stalled reader
// never holds up the run.
class Printer {
 public:
  explicit Printer(brevant::platform::LineWriter& lines) : lines_(lines) {}
  // Nothing reaches stdout while quiet (the load: its failure goes to
  // stderr, its success is told afterwards).
  bool quiet = false;

  void status(const std::string& text) {
    if (quiet || text == lastStatus_) return;
    lastStatus_ = text;
    lines_.line(brevant::platform::LineWriter::Out, brevant::platform::shownOnTerminal(text));
  }
  void steps(std::int64_t n) {
    if (quiet || n == lastSteps_) return;
    lastSteps_ = n;
    lines_.line(brevant::platform::LineWriter::Out, brevant::stepsDoneText(n));
  }

 private:
  brevant::platform::LineWriter& lines_;
  std::string lastStatus_;
  std::optional<std::int64_t> lastSteps_;
};

// The user's file, for a message (escaped with it): as it was given.
std::string shownName(const std::string& file) { return file == "-" ? "(standard input)" : file; }

// --wait-for-board: looks once a second for the board (at `card`, or any)
// until it opens; none when a stop signal came first, with `stoppedBy` set.
// The instance lock of a run without --card is already held by the first try.
std::optional<brevant::StartResult> waitForBoard(brevant::platform::StopSignals& signals, std::optional<int> card,
                                                 int& stoppedBy) {
  std::mutex mutex;
  std::condition_variable woken;
  int signalled = 0;
  signals.setHandler([&](int signal) {
    std::lock_guard lock(mutex);
    if (signalled == 0) signalled = signal;
    woken.notify_all();
  });
  std::optional<brevant::StartResult> found;
  {
    std::unique_lock lock(mutex);
    while (!found && !woken.wait_for(lock, std::chrono::seconds(1), [&] { return signalled != 0; })) {
      lock.unlock();
      for (int address = card.value_or(0); address <= card.value_or(3) && !found; ++address) {
        brevant::StartResult r = brevant::startUp(address);
        if (r.outcome == brevant::StartOutcome::Ready) found = std::move(r);
      }
      lock.lock();
    }
    stoppedBy = signalled;
  }
  signals.setHandler(nullptr);
  return stoppedBy != 0 ? std::nullopt : found;
}

// --catch-up: each output where the day has it now, as its deciding step
// arms it; on a thread of its own, as the run's worker arms steps.
void armCaughtUp(brevant::Program& program, const brevant::timeline::DayOfSteps& day) {
  const auto armings = day.at(brevant::platform::makeWallClock()->now().timeOfDay);
  if (armings.empty()) return;
  std::thread([&] {
    for (const auto& a : armings) program.armNow(a);
  }).join();
}

void waitPumping(brevant::platform::EventQueue& events, const std::function<void()>& wait) {
  bool done = false;
  std::thread waiter;
  try {
    waiter = std::thread([&] {
      wait();
      events.post([&done] { done = true; });
    });
  } catch (const std::system_error&) {
    wait();
    return;
  }
  events.runUntil([&done] { return done; });
  waiter.join();
}

// What every step of a run shares: the stop signals, taken before any other
// thread starts, and stderr through the line writer.
struct Session {
  explicit Session(const brevant::tools::RunArguments& arguments) : args(arguments) {}
  void error(const std::string& text) {
    lines.line(brevant::platform::LineWriter::Err, brevant::platform::shownOnTerminal(text));
  }

  const brevant::tools::RunArguments& args;
  brevant::platform::StopSignals signals;
  brevant::platform::LineWriter lines;
};

// --list: the boards found, and no run.
int listBoardsFound() {
  using namespace brevant::tools;
  const BoardList boards = listBoards();
  for (const auto& text : boardListLines(boards)) std::printf("%s\n", brevant::platform::shownOnTerminal(text).c_str());
  if (!standardOutputWritten("brevant-run")) return kWriteFailed;
  return boards.boards.empty() ? kRunNoCard : kRunOk;
}

// The exit code when the command line alone ends the program (help,
// version, a usage error, --list).
std::optional<int> parseArguments(int argc, char** argv, brevant::tools::RunArguments& args) {
  using namespace brevant::tools;
  CommandLine line("brevant-run",
                   "Plays a sequence file on a K8055 board: by clock, each step at its time of day "
                   "until stopped; by timer, each step at its time since the start, ending once every "
                   "step has fired. SIGINT, SIGTERM, SIGHUP, SIGQUIT or any other signal that would "
                   "end it stops the run; every output ends off. Status lines go to stdout.");
  defineRunCommandLine(line, args);
  if (const auto code = parse(line, argc, argv)) return *code;
  if (args.list) return listBoardsFound();
  return std::nullopt;
}

// No board at the start: said, then with --wait-for-board waited for. The
// exit code when the program ends without one.
std::optional<int> awaitMissingBoard(Session& s, brevant::StartResult& start) {
  using namespace brevant::tools;
  s.error(brevant::kNoCardText);
  if (!start.openFailure.empty()) {
    s.error("brevant-run: " + start.openFailure);
  } else if (s.args.card) {
    s.error("brevant-run: no K8055 board at address " + std::to_string(*s.args.card));
  }
  if (!s.args.waitForBoard || s.args.allOff) return kRunNoCard;
  s.error("brevant-run: waiting for the board");
  notifyService(statusMessage("Waiting for the K8055 board"));
  int stoppedBy = 0;
  auto found = waitForBoard(s.signals, s.args.card, stoppedBy);
  if (!found) return s.args.byClock ? kRunOk : 128 + stoppedBy;
  start = std::move(*found);
  return std::nullopt;
}

// The board of `start` ready to open, or the exit code of why not.
std::optional<int> waitForStart(Session& s, brevant::StartResult& start) {
  if (start.outcome == brevant::StartOutcome::OtherInstance) {
    s.error(brevant::kOtherInstanceText);
    if (!start.openFailure.empty()) s.error("brevant-run: " + start.openFailure);
    return brevant::tools::kRunOtherInstance;
  }
  if (start.outcome == brevant::StartOutcome::NoCard) return awaitMissingBoard(s, start);
  return std::nullopt;
}

// --all-off: one report, and no run.
int switchOffOnly(Session& s, const brevant::StartResult& start) {
  tamsel::Card card(start.board, start.address);
  if (brevant::switchAllOff(card)) return brevant::tools::kRunOk;
  s.error("brevant-run: the board at address " + std::to_string(start.address) + " did not take the all-off report");
  return brevant::tools::kRunFailed;
}

// Where the core's news goes: status and step counts to stdout, with
// --events each step fired.
brevant::ProgramSinks printingSinks(Session& s, brevant::platform::EventQueue& events, Printer& printer,
                                    const std::vector<int>& stepLines) {
  using namespace brevant::tools;
  brevant::ProgramSinks sinks;
  sinks.post = [&events](std::function<void()> fn) { events.post(std::move(fn)); };
  sinks.run.controlsChanged = [&printer](const brevant::RunControls& c) {
    printer.status(c.status.text);
    notifyService(statusMessage(c.status.text));
  };
  sinks.run.progress = [&printer](std::int64_t n) { printer.steps(n); };
  if (s.args.events) {
    // Through the queue with the status and the count: the worker may fire
    // a step before the run's start is told, and the lines keep the order
    // of what happened.
    sinks.stepFired = [lines = &s.lines, &stepLines, &events](std::size_t index, const brevant::Action& step) {
      const auto now = std::chrono::system_clock::now();
      const int fileLine = index < stepLines.size() ? stepLines[index] : 0;
      std::string text = eventLine(now, brevant::timeline::stepText(index, fileLine, step));
      events.post([lines, text = std::move(text)]() mutable {
        lines->line(brevant::platform::LineWriter::Out, std::move(text));
      });
    };
  }
  return sinks;
}

// The settings are only read here, never written.
brevant::Settings readSettings(Session& s) {
  std::string settingsRefused;
  brevant::Settings settings = brevant::iniReader({}, &settingsRefused);
  if (!settingsRefused.empty()) s.error("brevant-run: " + settingsRefused);
  return settings;
}

// Said once; the run goes on with the last values, as the window does,
// unless --exit-on-loss ends it.
void watchBoardLoss(Session& s, brevant::Program& program, brevant::platform::EventQueue& events,
                    std::atomic<bool>& boardLost) {
  program.card().onBoardStoppedAnswering([s = &s, &boardLost, &events, &program] {
    const std::string when = brevant::tools::localTimeText(std::chrono::system_clock::now());
    s->error("brevant-run: " + when + " the board stopped answering");
    brevant::tools::notifyService(brevant::tools::statusMessage("The K8055 board stopped answering (" + when + ")"));
    boardLost = true;
    if (s->args.exitOnLoss) events.post([&program] { program.stop(); });
  });
}

// The file loaded, or the exit code of its failure, told on stderr.
std::optional<int> loadFile(Session& s, brevant::Program& program, Printer& printer, std::vector<int>& stepLines) {
  using brevant::tools::kRunFailed;
  // A pipe named as the file is refused: waiting here for its writer, no
  // signal could stop us. "-" is read to its end, and a stop signal while
  // it waits ends the program: nothing has been switched on yet.
  const bool standardInput = s.args.file == "-";
  const auto standardInputFile = brevant::platform::standardInputFile();
  if (standardInput && !standardInputFile) {
    program.close(false);
    s.error(brevant::cantOpenStatus().text);
    s.error("brevant-run: -: standard input is not read on Windows; name the file");
    return kRunFailed;
  }
  if (standardInput) s.signals.setHandler([](int signal) { std::_Exit(128 + signal); });
  printer.quiet = true;
  const brevant::LoadOutcome load = program.load(
      standardInput ? *standardInputFile : brevant::platform::pathFromNative(s.args.file.c_str()),
      brevant::platform::LocaleForms::fromSystem(), standardInput ? brevant::Pipes::ReadToEnd : brevant::Pipes::Refuse);
  printer.quiet = false;
  if (!load.table) {
    program.close(false);
    s.error(load.status.text);
    const std::string name = "brevant-run: " + shownName(s.args.file);
    if (!load.readFailure.empty()) s.error(name + ": " + load.readFailure);
    // The file and the line, as a journal reader or an editor takes them.
    for (const auto& bad : load.badLines)
      s.error(name + ':' + std::to_string(bad.line) +
              (bad.kind == brevant::LoadOutcome::BadLine::Time ? ": Time Error" : ": Parameter Error"));
    return kRunFailed;
  }
  stepLines = load.stepLines;
  printer.steps(0);
  printer.status(load.status.text);
  return std::nullopt;
}

// MQTT and the polling started, a stop signal made a STOP, the run begun.
void startRun(Session& s, brevant::Program& program, brevant::platform::EventQueue& events,
              brevant::tools::MqttLink* mqtt, const brevant::timeline::DayOfSteps& day, int& stoppedBy) {
  if (mqtt) mqtt->start(program, shownName(s.args.file));
  program.startPolling();

  s.signals.setHandler([events = &events, program = &program, stoppedBy = &stoppedBy](int signal) {
    brevant::tools::notifyService("STOPPING=1");
    events->post([program, stoppedBy, signal] {
      if (*stoppedBy == 0) *stoppedBy = signal;
      program->stop();
    });
  });

  if (s.args.byClock) {
    if (s.args.catchUp) armCaughtUp(program, day);
    program.runByClock();
  } else {
    program.runByTimer();
  }
  // Ready once the board is open and the run started, whatever its status.
  brevant::tools::notifyService("READY=1");
}

// Until the run has ended (taking commands, until a stop signal), then
// until the closers are done.
brevant::RunEnd waitForRunEnd(Session& s, brevant::Program& program, brevant::platform::EventQueue& events,
                              brevant::tools::MqttLink* mqtt, bool stayForCommands, const int& stoppedBy) {
  const auto& sequencer = program.sequencer();
  events.runUntil(
      [&] { return sequencer.state() == brevant::RunState::Loaded && (!stayForCommands || stoppedBy != 0); });
  s.signals.setHandler(nullptr);  // nothing is left to stop
  if (mqtt) {
    waitPumping(events, [&program] { program.waitForClosers(); });
  } else {
    program.waitForClosers();
  }
  return sequencer.lastRunEnd();  // the sequencer goes with shutDown
}

// Every output off with the last report, the program and MQTT ended.
void closeRun(Session& s, brevant::Program& program, brevant::tools::MqttLink* mqtt, bool boardLost) {
  program.close(false);
  program.shutDown();  // no tick or expiry runs past here
  program.card().onBoardStoppedAnswering(nullptr);
  if (mqtt) mqtt->close();
  s.signals.shutDownDone();
  if (boardLost) {
    // The closing report went to a board that no longer answers.
    s.error("brevant-run: " + brevant::tools::localTimeText(std::chrono::system_clock::now()) +
            " the closing report (every output off) did not reach the board");
  }
}

int exitCode(const brevant::tools::RunArguments& args, brevant::RunEnd end, bool stayForCommands, int stoppedBy) {
  using namespace brevant::tools;
  if (stayForCommands) return end == brevant::RunEnd::Failed ? kRunFailed : kRunOk;
  switch (end) {
    case brevant::RunEnd::Failed:
      return kRunFailed;
    case brevant::RunEnd::Stopped:
      // Stopping is how a run by clock ends; a run by timer cut short says so.
      return args.byClock ? kRunOk : 128 + stoppedBy;
    default:
      return kRunOk;
  }
}

// The board open: the file played on it until the run ends.
int play(Session& s, const brevant::StartResult& start) {
  using namespace brevant::tools;
  std::string mqttRefused;
  const auto mqtt = MqttLink::make(s.args.mqtt, start.address, &mqttRefused);
  if (!mqttRefused.empty()) {
    s.error(mqttRefused);
    return kRunFailed;
  }

  // Played before the run's card exists: the play's own card is the
  // process's live card while it lives, and none is left after it.
  brevant::timeline::DayOfSteps day;
  if (s.args.catchUp)
    day = brevant::timeline::DayOfSteps::play(brevant::platform::pathFromNative(s.args.file.c_str()),
                                              brevant::platform::LocaleForms::fromSystem());

  brevant::platform::EventQueue events;
  Printer printer(s.lines);
  std::vector<int> stepLines;  // set before the run's worker starts
  // The inputs are polled and logged as by the window, with nothing shown.
  brevant::ProgramSinks sinks = printingSinks(s, events, printer, stepLines);
  // After a stall, a suspend or the clock set forward, the outputs whose
  // steps were passed over are put where the day has them.
  if (s.args.catchUp)
    sinks.gap = [&day](brevant::platform::Ticks from, brevant::platform::Ticks to) { return day.passedOver(from, to); };
  if (mqtt) mqtt->tap(sinks);
  const brevant::Settings settings = readSettings(s);
  brevant::Program program(start.board, start.address, settings, std::move(sinks));
  std::atomic<bool> boardLost = false;
  watchBoardLoss(s, program, events, boardLost);
  if (const auto code = loadFile(s, program, printer, stepLines)) return *code;

  int stoppedBy = 0;
  startRun(s, program, events, mqtt.get(), day, stoppedBy);
  // Taking commands, the program stays for the next run until a signal.
  const bool stayForCommands = mqtt && mqtt->takesCommands();
  const brevant::RunEnd end = waitForRunEnd(s, program, events, mqtt.get(), stayForCommands, stoppedBy);
  closeRun(s, program, mqtt.get(), boardLost);
  if (boardLost && s.args.exitOnLoss) return kRunBoardLost;
  return exitCode(s.args, end, stayForCommands, stoppedBy);
}

int run(int argc, char** argv) {
  brevant::tools::RunArguments args;
  if (const auto code = parseArguments(argc, argv, args)) return *code;
  Session session(args);
  brevant::StartResult start = brevant::startUp(args.card);
  if (const auto code = waitForStart(session, start)) return *code;
  if (args.allOff) return switchOffOnly(session, start);
  return play(session, start);
}

}  // namespace

int main(int argc, char** argv) {
  brevant::platform::reopenClosedStandardStreams();
  brevant::platform::guardAgainstCrashes(&tamsel::emergencyOff);
  try {
    return run(argc, argv);
  } catch (const std::system_error& e) {
    // No thread to be had (the user's process limit) before the run: the
    // board is still as the start left it, every output off.
    std::fprintf(stderr, "brevant-run: %s\n", brevant::tools::systemFailureText(e).c_str());
    return brevant::tools::kRunFailed;
  }
}
