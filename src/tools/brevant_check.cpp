// brevant-check FILE: reads a sequence file as the window's open button
// does and prints what the status line would say, then the steps, or every
// bad line so that a file can be mended in one go. No lock, no board.
// brevant-check --timeline FILE: what a run of it will do, and when.

#include <cstdio>
#include <string>
#include <system_error>

#include "platform/file_bytes.h"
#include "platform/paths.h"
#include "platform/standard_streams.h"
#include "platform/terminal_text.h"
#include "sequence/loader.h"
#include "timeline/timeline_command.h"
#include "tools/check_command_line.h"
#include "tools/standard_input.h"

namespace {

using brevant::platform::shownOnTerminal;

void printLine(const std::string& text) {
  const std::string shown = shownOnTerminal(text);
  std::fwrite(shown.data(), 1, shown.size(), stdout);
  std::fputc('\n', stdout);
}

// Standard input is read to its end, like a pipe named on the command line.
brevant::LoadOutcome load(const std::string& file) {
  const brevant::LocaleForms locale = brevant::LocaleForms::fromSystem();
  if (file != "-")
    return brevant::loadSequenceFile(brevant::platform::pathFromNative(file.c_str()), locale,
                                     brevant::Pipes::ReadToEnd);
  std::string bytes, why;
  if (!brevant::tools::readStandardInput(bytes, brevant::kSequenceFileLimit, why)) {
    brevant::LoadOutcome failed;
    failed.status = brevant::cantOpenStatus();
    failed.readFailure = why;
    return failed;
  }
  return brevant::loadSequenceBytes(bytes, locale);
}

int check(int argc, char** argv) {
  using namespace brevant::tools;
  CheckArguments args;
  CommandLine line("brevant-check",
                   "Checks a sequence file as the window's open button reads it, with no board and "
                   "no lock.");
  defineCheckCommandLine(line, args);
  if (const auto code = parse(line, argc, argv)) return *code;
  if (args.timeline.wanted) {
    const int played = brevant::timeline::timelineCommand(args.timeline, args.file);
    return standardOutputWritten(line.name) ? played : kWriteFailed;
  }

  const brevant::LoadOutcome outcome = load(args.file);
  const std::string name = shownOnTerminal(args.file == "-" ? "(standard input)" : args.file);
  printLine(outcome.status.text);
  if (!outcome.readFailure.empty()) {
    std::fflush(stdout);
    std::fprintf(stderr, "brevant-check: %s: %s\n", name.c_str(), shownOnTerminal(outcome.readFailure).c_str());
  }
  if (outcome.table) {
    const brevant::StepTable& t = *outcome.table;
    for (std::size_t i = 0; i < t.size(); ++i) {
      printLine(std::to_string(i) + ' ' + brevant::formatTimeOfDay(t._triggers[i]) + ' ' +
                std::to_string(t._bitNrs[i]) + ' ' + std::to_string(t._functs[i]) + ' ' +
                std::to_string(t._timers1[i]) + ' ' + std::to_string(t._timers2[i]));
    }
  }
  // stdout stays the window's text; stderr has each bad line as editors and
  // CI logs take it, FILE:LINE: message.
  std::string located;
  for (const auto& bad : outcome.badLines) {
    const bool time = bad.kind == brevant::LoadOutcome::BadLine::Time;
    const std::string what = time ? "Time Error" : "Parameter Error";
    printLine("line " + std::to_string(bad.line) + ": " + what);
    located += name + ':' + std::to_string(bad.line) + ": " + what + '\n';
  }
  const bool written = standardOutputWritten(line.name);
  std::fputs(located.c_str(), stderr);
  if (!written) return kWriteFailed;
  return outcome.table ? kCheckLoads : kCheckFails;
}

}  // namespace

int main(int argc, char** argv) {
  brevant::platform::reopenClosedStandardStreams();
  try {
    return check(argc, argv);
  } catch (const std::system_error& e) {
    // No thread to be had (the user's process limit): a message, not an abort.
    std::fprintf(stderr, "brevant-check: %s\n", brevant::tools::systemFailureText(e).c_str());
    return brevant::tools::kCheckFails;
  }
}
