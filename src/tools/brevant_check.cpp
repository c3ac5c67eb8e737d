// brevant-check FILE: reads a sequence file as the window's open button
// does and prints what the status line would say, then the steps, or every
// bad line so that a file can be mended in one go. No lock, no board.

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/paths.h"
#include "platform/standard_streams.h"
#include "sequence/loader.h"
#include "timeline/timeline_command.h"

namespace {

constexpr int kReady = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

void printUsage(std::FILE* to) {
  std::fputs("usage: brevant-check FILE\n"
             "Checks a sequence file. Prints the status line's text; then on \"Ready\" one\n"
             "line per step, INDEX HH:MM:SS[.fffffff] OUTPUT CODE T1 T2 (INDEX from 0;\n"
             "CODE 1 ON, 2 OFF, 3 BL, 4 PU), otherwise one line per bad line of the file.\n"
             "Exit code 0 when the file loads, 1 when it does not, 2 for a usage error.\n"
             "brevant-check --timeline --help: what a run of the file will do, and when.\n",
             to);
}

void printLine(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

}  // namespace

int main(int argc, char** argv) {
  brevant::platform::reopenClosedStandardStreams();
  if (brevant::timeline::isTimelineCommand(argc, argv)) return brevant::timeline::timelineCommand(argc, argv);
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    printUsage(stdout);
    return kReady;
  }
  if (argc != 2) {
    printUsage(stderr);
    return kUsage;
  }

  // A pipe named here is read to its end (brevant-check /dev/stdin).
  const brevant::LoadOutcome outcome = brevant::loadSequenceFile(
      brevant::platform::pathFromNative(argv[1]), brevant::LocaleForms::fromSystem(), brevant::Pipes::ReadToEnd);
  printLine(outcome.status.text);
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
  return outcome.table ? kReady : kFailed;
}
