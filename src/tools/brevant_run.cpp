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

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/core/program.h"
#include "app/core/settings.h"
#include "app/core/startup.h"
#include "card/card.h"
#include "platform/crash_guard.h"
#include "platform/event_queue.h"
#include "platform/line_writer.h"
#include "platform/paths.h"
#include "platform/standard_streams.h"
#include "platform/stop_signals.h"
#include "timeline/trace_lines.h"
#include "tools/board_list.h"
#include "tools/command_line.h"
#include "tools/event_line.h"
#include "tools/run_command_line.h"
#include "platform/terminal_text.h"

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
std::string shownName(const std::string& file) {
  return file == "-" ? "(standard input)" : file;
}

using ErrorLine = std::function<void(const std::string&)>;

// Where the start-up leaves nothing to run (another instance, no board,
// --all-off): the exit code; nullopt: go on with the run.
std::optional<int> endWithoutRun(const brevant::StartResult& start, const brevant::tools::RunArguments& args,
                                 const ErrorLine& error) {
  using namespace brevant::tools;
  if (start.outcome == brevant::StartOutcome::OtherInstance) {
    error(brevant::kOtherInstanceText);
    if (!start.openFailure.empty()) error("brevant-run: " + start.openFailure);
    return kRunOtherInstance;
  }
  if (start.outcome == brevant::StartOutcome::NoCard) {
    error(brevant::kNoCardText);
    if (!start.openFailure.empty()) {
      error("brevant-run: " + start.openFailure);
    } else if (args.card) {
      error("brevant-run: no K8055 board at address " + std::to_string(*args.card));
    }
    return kRunNoCard;
  }
  if (args.allOff) {
    if (brevant::switchAllOff(start.address)) return kRunOk;
    error("brevant-run: the board at address " + std::to_string(start.address) +
          " did not take the all-off report");
    return kRunFailed;
  }
  return std::nullopt;
}

// The status and the count to the printer; with --events each step too.
// The inputs are polled and logged as by the window, with nothing shown.
brevant::ProgramSinks runSinks(bool events, brevant::platform::EventQueue& queue, Printer& printer,
                               brevant::platform::LineWriter& lines, const std::vector<int>& stepLines) {
  brevant::ProgramSinks sinks;
  sinks.post = [&queue](std::function<void()> fn) { queue.post(std::move(fn)); };
  sinks.run.controlsChanged = [&printer](const brevant::RunControls& c) { printer.status(c.status.text); };
  sinks.run.progress = [&printer](std::int64_t n) { printer.steps(n); };
  if (events) {
    // Through the queue with the status and the count: the worker may fire
    // a step before the run's start is told, and the lines keep the order
    // of what happened.
    sinks.stepFired = [&lines, &stepLines, &queue](std::size_t index, const brevant::Action& step) {
      const auto now = std::chrono::system_clock::now();
      const int fileLine = index < stepLines.size() ? stepLines[index] : 0;
      std::string text = brevant::tools::eventLine(now, brevant::timeline::stepText(index, fileLine, step));
      queue.post([&lines, text = std::move(text)]() mutable {
        lines.line(brevant::platform::LineWriter::Out, std::move(text));
      });
    };
  }
  return sinks;
}

// Why a load failed: the status, the reason, and the file and line of each
// bad line, as a journal reader or an editor takes them.
void tellLoadFailure(const brevant::LoadOutcome& load, const std::string& file, const ErrorLine& error) {
  error(load.status.text);
  const std::string name = "brevant-run: " + shownName(file);
  if (!load.readFailure.empty()) error(name + ": " + load.readFailure);
  for (const auto& bad : load.badLines)
    error(name + ':' + std::to_string(bad.line) +
          (bad.kind == brevant::LoadOutcome::BadLine::Time ? ": Time Error" : ": Parameter Error"));
}

// Loads the file. A pipe named as the file is refused: waiting here for its
// writer, no signal could stop us. "-" is read to its end, and a stop
// signal while it waits ends the program: nothing has been switched on yet.
brevant::LoadOutcome loadForRun(brevant::Program& program, const std::string& file,
                                brevant::platform::StopSignals& signals, Printer& printer) {
  const bool standardInput = file == "-";
  if (standardInput) signals.setHandler([](int signal) { std::_Exit(128 + signal); });
  printer.quiet = true;
  brevant::LoadOutcome load =
      program.load(standardInput ? std::filesystem::path("/dev/stdin")
                                 : brevant::platform::pathFromNative(file.c_str()),
                   brevant::platform::LocaleForms::fromSystem(),
                   standardInput ? brevant::Pipes::ReadToEnd : brevant::Pipes::Refuse);
  printer.quiet = false;
  return load;
}

int exitCode(brevant::RunEnd end, bool byClock, int stoppedBy) {
  using namespace brevant::tools;
  switch (end) {
    case brevant::RunEnd::Failed:
      return kRunFailed;
    case brevant::RunEnd::Stopped:
      // Stopping is how a run by clock ends; a run by timer cut short says so.
      return byClock ? kRunOk : 128 + stoppedBy;
    default:
      return kRunOk;
  }
}

// Runs the loaded program until it ends by itself or a signal stops it;
// how it ended.
brevant::RunEnd playUntilEnd(brevant::Program& program, bool byClock, brevant::platform::StopSignals& signals,
                             brevant::platform::EventQueue& events, int& stoppedBy) {
  signals.setHandler([&](int signal) {
    events.post([&, signal] {
      if (stoppedBy == 0) stoppedBy = signal;
      program.stop();
    });
  });
  if (byClock) {
    program.runByClock();
  } else {
    program.runByTimer();
  }
  const auto& sequencer = program.sequencer();
  events.runUntil([&] { return sequencer.state() == brevant::RunState::Loaded; });
  signals.setHandler(nullptr);  // nothing is left to stop
  program.waitForClosers();
  return sequencer.lastRunEnd();  // the sequencer goes with shutDown
}

int run(int argc, char** argv) {
  using namespace brevant::tools;
  RunArguments args;
  CommandLine line("brevant-run",
                   "Plays a sequence file on a K8055 board: by clock, each step at its time of day "
                   "until stopped; by timer, each step at its time since the start, ending once every "
                   "step has fired. SIGINT, SIGTERM, SIGHUP, SIGQUIT or any other signal that would "
                   "end it stops the run; every output ends off. Status lines go to stdout.");
  defineRunCommandLine(line, args);
  if (const auto code = parse(line, argc, argv)) return *code;
  if (args.list) {
    const BoardList boards = listBoards();
    for (const auto& text : boardListLines(boards))
      std::printf("%s\n", brevant::platform::shownOnTerminal(text).c_str());
    if (!standardOutputWritten("brevant-run")) return kWriteFailed;
    return boards.boards.empty() ? kRunNoCard : kRunOk;
  }

  brevant::platform::StopSignals signals;  // before any other thread
  brevant::platform::LineWriter lines;
  const ErrorLine error = [&lines](const std::string& text) {
    lines.line(brevant::platform::LineWriter::Err, brevant::platform::shownOnTerminal(text));
  };

  const brevant::StartResult start = brevant::startUp(args.card);
  if (const auto code = endWithoutRun(start, args, error)) return *code;

  brevant::platform::EventQueue events;
  Printer printer(lines);
  std::vector<int> stepLines;  // set before the run's worker starts
  std::string settingsRefused;
  // The settings are only read here, never written.
  const brevant::Settings settings = brevant::iniReader({}, &settingsRefused);
  if (!settingsRefused.empty()) error("brevant-run: " + settingsRefused);
  brevant::Program program(start.address, settings, runSinks(args.events, events, printer, lines, stepLines));
  tamsel::armEmergencyOff();
  // Said once; the run goes on with the last values, as the window does.
  tamsel::onBoardStoppedAnswering([&error] {
    error("brevant-run: " + localTimeText(std::chrono::system_clock::now()) +
          " the board stopped answering");
  });

#ifdef _WIN32
  if (args.file == "-") {
    program.close(false);
    error(brevant::cantOpenStatus().text);
    error("brevant-run: -: standard input is not read on Windows; name the file");
    return kRunFailed;
  }
#endif
  const brevant::LoadOutcome load = loadForRun(program, args.file, signals, printer);
  if (!load.table) {
    program.close(false);
    tellLoadFailure(load, args.file, error);
    return kRunFailed;
  }
  stepLines = load.stepLines;
  printer.steps(0);
  printer.status(load.status.text);
  program.startPolling();

  int stoppedBy = 0;
  const brevant::RunEnd end = playUntilEnd(program, args.byClock, signals, events, stoppedBy);
  program.close(false);
  program.shutDown();  // no tick or expiry runs past here
  tamsel::onBoardStoppedAnswering(nullptr);
  signals.shutDownDone();
  return exitCode(end, args.byClock, stoppedBy);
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
