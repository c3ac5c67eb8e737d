/*
 * Binds each option to a field of the caller's RunArguments, then declares which options exclude
 * each other and what a finished parse must contain. Conflicts between two options are left to
 * CLI11's excludes(); a missing mode or file, or a file name that does not suit the mode, is
 * thrown from the callback, which runs after parsing. The bindings and lambdas keep references to
 * `into`, so it must outlive the parse. The synopsis and exit table are filled in before finish()
 * is called.
 */
#include "tools/run_command_line.h"

namespace brevant::tools {

void defineRunCommandLine(CommandLine& line, RunArguments& into) {
  line.synopsis =
      "[--card N] [--events] [--wait-for-board] [--exit-on-loss] (--by-clock [--catch-up] | --by-timer) "
      "FILE | [--card N] --all-off | --list";
  CLI::App& app = line.app;
  CLI::Option* file = app.add_option("FILE", into.file, "The sequence file")->type_name("");
  CLI::Option* byClock = app.add_flag("--by-clock", into.byClock, "Fire each step at its time of day, until stopped");
  CLI::Option* byTimer = app.add_flag("--by-timer", into.byTimer,
                                      "Fire each step at its time since the start; end once every step has fired");
  // The lambda runs only when --card is given, so `into.card` stays empty without it and "no
  // choice" remains distinct from address 0.
  app.add_option_function<int>(
         "--card", [&into](const int& n) { into.card = n; },
         "Use only the board at address N (0 to 3), beside copies that drive "
         "other boards; without it, the first board found, and one copy at a time")
      ->type_name("N")
      ->check(CLI::Validator(
          [](std::string& v) {
            // The validator sees the raw text before it becomes an int, and an empty result means
            // accepted. Exactly one character may pass: "3" is taken, while "4", "03" and "+1" are
            // refused.
            return v.size() == 1 && v[0] >= '0' && v[0] <= '3' ? std::string()
                                                               : "not a card address (0 to 3): '" + v + "'";
          },
          ""));
  app.add_flag("--events", into.events,
               "Print one line per step as it fires: local time with milliseconds, STEP, the step's index "
               "(from 0), its line in the file and what it does, e.g. 2026-12-20T18:30:00.001 STEP 3 7 BL 2 500 250");
  CLI::Option* catchUp =
      app.add_flag("--catch-up", into.catchUp,
                   "With --by-clock: before the first step, put each output where the file has it at this moment "
                   "of the day (yesterday's steps count before today's first), e.g. a lamp on from 18:30 to 23:00 "
                   "is on at once when started at 19:30; the same after a gap in the ticks (a stall, a suspend, the "
                   "clock set forward) for each output whose step was passed over, so a lamp whose OFF was missed "
                   "goes off; Steps Done counts only the steps fired in the run");
  app.add_flag("--wait-for-board", into.waitForBoard,
               "When the board (at --card N, or any) is missing or cannot be opened, say so once and "
               "wait for it, looking once a second, then start; a stop signal ends the wait with "
               "nothing switched");
  app.add_flag("--exit-on-loss", into.exitOnLoss,
               "At the first failed write or read of the board, say so, take the closing steps and "
               "end with exit code 5; without it the run goes on with the board silent");
  CLI::Option* allOff =
      app.add_flag("--all-off", into.allOff, "Switch every output of the board off with one report, and end");
  CLI::Option* list =
      app.add_flag("--list", into.list,
                   "List the boards at the addresses 0 to 3: the device, whether this user may open it, and "
                   "which copy of this program drives it; exit 3 without one");
  defineMqttOptions(app, into.mqtt);
  byClock->excludes(byTimer);
  // excludes() works in both directions, so `--list FILE` and `FILE --list` fail alike.
  for (CLI::Option* o : {byClock, byTimer, file, allOff}) o->excludes(list);
  catchUp->excludes(byTimer);
  // --events, --wait-for-board and --exit-on-loss are let through (and do nothing there), so
  // that a service's options serve its --all-off too.
  for (CLI::Option* o : {byClock, byTimer, file}) o->excludes(allOff);
  app.callback([&into, file] {
    // These two modes need neither a clock choice nor a file, so they leave before the checks that
    // demand them.
    if (into.allOff || into.list) return;
    // Only the case of neither flag is left to catch here, because excludes() already refuses both
    // together. RequiredError appends "is required" to the text it is given.
    if (!into.byClock && !into.byTimer) throw CLI::RequiredError("--by-clock, --by-timer or --all-off");
    if (file->count() == 0) throw CLI::RequiredError("FILE");
    // The day is played from the file itself, before the run reads it again.
    if (into.catchUp && into.file == "-")
      throw CLI::ValidationError("--catch-up", "needs a named file, not standard input");
  });
  // Descriptive text only: the numbers repeat the kRun constants by hand, so a change to one needs
  // the other. As an example of the last row, SIGTERM (15) gives 143.
  line.exits = {{"0", "the run ended (by clock: stopped; by timer: every step fired), all off, or a board listed"},
                {"1", "the file did not load, or the run or the board failed"},
                {"2", "a usage error"},
                {"3", "no board (at that address); with --list: none at all"},
                {"4", "another copy runs (with --card: drives that board)"},
                {"5", "with --exit-on-loss: the board stopped answering during the run"},
                {"128+N", "a run by timer stopped by signal N"}};
  line.finish();
}

}  // namespace brevant::tools
