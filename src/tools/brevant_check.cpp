// brevant-check FILE: reads a sequence file as the window's open button
// does and prints what the status line would say, then the steps, or every
// bad line so that a file can be mended in one go. No lock, no board.
// brevant-check --timeline FILE: what a run of it will do, and when.

#include <cstdio>
#include <string>

#include "platform/file_bytes.h"
#include "platform/paths.h"
#include "platform/standard_streams.h"
#include "sequence/loader.h"
#include "timeline/timeline_command.h"
#include "tools/check_command_line.h"
#include "tools/standard_input.h"

namespace {

void printLine(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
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

}  // namespace

int main(int argc, char** argv) {
  using namespace brevant::tools;
  brevant::platform::reopenClosedStandardStreams();
  CheckArguments args;
  CommandLine line("brevant-check",
                   "Checks a sequence file as the window's open button reads it, with no board and "
                   "no lock.");
  defineCheckCommandLine(line, args);
  if (const auto code = parse(line, argc, argv)) return *code;
  if (args.timeline.wanted) return brevant::timeline::timelineCommand(args.timeline, args.file);

  const brevant::LoadOutcome outcome = load(args.file);
  printLine(outcome.status.text);
  if (!outcome.readFailure.empty()) {
    const std::string name = args.file == "-" ? "(standard input)" : args.file;
    std::fflush(stdout);
    std::fprintf(stderr, "brevant-check: %s: %s\n", name.c_str(), outcome.readFailure.c_str());
  }
  if (outcome.table) {
    const brevant::StepTable& t = *outcome.table;
    for (std::size_t i = 0; i < t.size(); ++i) {
      printLine(std::to_string(i) + ' ' + brevant::formatTimeOfDay(t._triggers[i]) + ' ' +
                std::to_string(t._bitNrs[i]) + ' ' + std::to_string(t._functs[i]) + ' ' +
                std::to_string(t._timers1[i]) + ' ' + std::to_string(t._timers2[i]));
    }
  }
  for (const auto& bad : outcome.badLines) {
    const bool time = bad.kind == brevant::LoadOutcome::BadLine::Time;
    printLine("line " + std::to_string(bad.line) + (time ? ": Time Error" : ": Parameter Error"));
  }
  std::fflush(stdout);
  return outcome.table ? kCheckLoads : kCheckFails;
}
