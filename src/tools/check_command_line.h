#pragma once
// brevant-check's command line, defined once for the parse, the help and
// the man page.

#include <string>

#include "timeline/timeline_command.h"
#include "tools/command_line.h"

namespace brevant::tools {

struct CheckArguments {
  std::string file;  // "-": standard input
  timeline::TimelineCommandLine timeline;
};

inline constexpr int kCheckLoads = 0;
inline constexpr int kCheckFails = 1;

// Binds every option of brevant-check to `into`.
void defineCheckCommandLine(CommandLine& line, CheckArguments& into);

}  // namespace brevant::tools
