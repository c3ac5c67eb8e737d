// brevant-run: plays a sequence file on the board without a window.
//
//   brevant-run --by-clock FILE   steps at their time of day, until stopped
//   brevant-run --by-timer FILE   steps at their time since the start; ends
//                                 once every step has fired
//
// Every signal that would end the process acts as STOP (SIGPIPE and SIGXFSZ
// are ignored); a crash still sends the all-off report last. However the
// run ends, every output goes off. Every status text and every new step
// count goes to stdout, one per line, as it happens.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>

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
    "start, ending once every step has fired. SIGINT, SIGTERM, SIGHUP, SIGQUIT or\n"
    "any other signal that would end it stops the run.\n";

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
    lines_.line(brevant::platform::LineWriter::Out, text);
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

struct Arguments {
  bool byClock = false;
  std::filesystem::path file;
};

std::optional<Arguments> parseArguments(int argc, char** argv) {
  if (argc != 3) return std::nullopt;
  const std::string mode = argv[1];
  if (mode != "--by-clock" && mode != "--by-timer") return std::nullopt;
  return Arguments{mode == "--by-clock", brevant::platform::pathFromNative(argv[2])};
}

}  // namespace

int main(int argc, char** argv) {
  brevant::platform::reopenClosedStandardStreams();
  brevant::platform::guardAgainstCrashes(&tamsel::emergencyOff);
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::cout << kUsage;
    return kExitOk;
  }
  const std::optional<Arguments> args = parseArguments(argc, argv);
  if (!args) {
    std::cerr << kUsage;
    return kExitUsage;
  }

  brevant::platform::StopSignals signals;  // before any other thread
  brevant::platform::LineWriter lines;
  const auto error = [&lines](std::string text) {
    lines.line(brevant::platform::LineWriter::Err, std::move(text));
  };

  const brevant::StartResult start = brevant::startUp();
  if (start.outcome == brevant::StartOutcome::OtherInstance) {
    error(brevant::kOtherInstanceText);
    return kExitOtherInstance;
  }
  if (start.outcome == brevant::StartOutcome::NoCard) {
    error(brevant::kNoCardText);
    if (!start.openFailure.empty()) error(start.openFailure);
    return kExitNoCard;
  }
  brevant::platform::EventQueue events;
  Printer printer(lines);
  // The inputs are polled and logged as by the window, with nothing shown;
  // the settings are only read here, never written.
  brevant::ProgramSinks sinks;
  sinks.post = [&events](std::function<void()> fn) { events.post(std::move(fn)); };
  sinks.run.controlsChanged = [&printer](const brevant::RunControls& c) { printer.status(c.status.text); };
  sinks.run.progress = [&printer](std::int64_t n) { printer.steps(n); };
  brevant::Program program(start.address, brevant::iniReader(), std::move(sinks));
  tamsel::armEmergencyOff();

  // A pipe is refused: waiting here for its writer, no signal could stop us.
  printer.quiet = true;
  const brevant::LoadOutcome load =
      program.load(args->file, brevant::platform::LocaleForms::fromSystem());
  printer.quiet = false;
  if (!load.table) {
    program.close(false);
    error(load.status.text);
    return kExitLoadFailed;
  }
  printer.steps(0);
  printer.status(load.status.text);
  program.startPolling();

  int stoppedBy = 0;
  signals.setHandler([&](int signal) {
    events.post([&, signal] {
      if (stoppedBy == 0) stoppedBy = signal;
      program.stop();
    });
  });

  if (args->byClock) {
    program.runByClock();
  } else {
    program.runByTimer();
  }
  const auto& sequencer = program.sequencer();
  events.runUntil([&] { return sequencer.state() == brevant::RunState::Loaded; });
  signals.setHandler(nullptr);  // nothing is left to stop
  program.waitForClosers();
  program.close(false);
  program.shutDown();  // no tick or expiry runs past here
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
