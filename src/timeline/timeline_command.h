#pragma once
// brevant-check --timeline: the command-line face of the timeline.

#include <string>

#include "timeline/timeline.h"

namespace CLI {
class App;
}

namespace brevant::timeline {

struct TimelineCommandLine {
  bool wanted = false;  // --timeline
  TimelineOptions play;
  std::string svg;  // empty: no picture
};

// Adds --timeline and the options that go with it (each needs it) to
// brevant-check's command line.
void addTimelineOptions(CLI::App& app, TimelineCommandLine& into);

// What --timeline prints, for the help of brevant-check.
extern const char* const kTimelineHelp;

// Plays `file` ("-": standard input), prints the trace, writes the picture;
// the process's exit code.
int timelineCommand(const TimelineCommandLine& options, const std::string& file);

}  // namespace brevant::timeline
