#pragma once
// brevant-check --timeline: the command-line face of the timeline.

namespace brevant::timeline {

// Whether the arguments ask for a timeline.
bool isTimelineCommand(int argc, char** argv);

// Parses the options, plays the file, prints the trace, writes the picture;
// the process's exit code.
int timelineCommand(int argc, char** argv);

}  // namespace brevant::timeline
