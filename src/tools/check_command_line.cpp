/*
 * Builds the command line for a tool that loads one sequence file and, with --timeline, plays it.
 * The parse writes straight into the caller's CheckArguments, so that object must outlive the
 * parse. The man page generator runs the same definition without parsing anything.
 */
#include "tools/check_command_line.h"

namespace brevant::tools {

void defineCheckCommandLine(CommandLine& line, CheckArguments& into) {
  line.synopsis = "[--timeline [--by-clock | --by-timer] [--from TIME] [--for LENGTH] [--svg PICTURE]] FILE";
  CLI::App& app = line.app;
  CLI::Option* file =
      app.add_option("FILE", into.file,
                     "The sequence file; - reads standard input to its end. Prints what the window's "
                     "status line would say; then on \"Ready\" one line per step, INDEX HH:MM:SS[.fffffff] "
                     "OUTPUT CODE T1 T2 (INDEX from 0; CODE 1 ON, 2 OFF, 3 BL, 4 PU), otherwise one line "
                     "per bad line of the file")
          ->type_name("");
  // Checked after the parse, so that an unknown option is named as such.
  app.callback([file] {
    if (file->count() == 0) throw CLI::RequiredError("FILE");
  });
  timeline::addTimelineOptions(app, into.timeline);
  line.exits = {{"0", "the file loads (with --timeline: and plays)"},
                {"1", "it does not load (or the picture cannot be written)"},
                {"2", "a usage error"}};
  line.finish();
  // finish() replaces the footer with the exit status list, so this has to come after it: the
  // timeline help goes in front of what finish() left.
  app.footer(std::string(timeline::kTimelineHelp) + "\n\n" + app.get_footer());
}

}  // namespace brevant::tools
