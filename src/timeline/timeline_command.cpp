/*
 * Declares the --timeline options, plays one sequence file with them and turns the events into
 * trace text on stdout and, on request, an SVG. Parsing fills a TimelineCommandLine, which
 * timelineCommand later hands to playAndPrint. There a single sink receives each event, formats it
 * into a shared buffer and, when a picture is wanted, feeds it to a TimelinePicture that is drawn
 * once the play is over. Load failures and picture write errors go to stderr, apart from the
 * trace, and both end in exit code 1.
 */
#include "timeline/timeline_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "platform/console.h"
#include "platform/paths.h"
#include "platform/terminal_text.h"
#include "sequence/loader.h"
#include "sequence/time_field.h"
#include "timeline/duration_text.h"
#include "timeline/local_day.h"
#include "timeline/timeline.h"
#include "timeline/timeline_picture.h"
#include "timeline/trace_lines.h"

namespace brevant::timeline {

namespace {

constexpr int kPlayed = 0;
constexpr int kFailed = 1;

// Parses a value with `parse`, or names what was wrong with it.
template <typename Parse>
CLI::Validator valueCheck(Parse parse, std::string what) {
  // CLI11 takes an empty string as success and other text as the error. The check runs before the
  // option's callback, which is why the --from callback can dereference its parse result without
  // testing it.
  return CLI::Validator(
      [parse, what](std::string& v) { return parse(v) ? std::string() : "not " + what + ": '" + v + "'"; }, "");
}

std::string pictureTitle(const std::string& file, bool byClock) {
  std::string name =
      file == "-" ? std::string("standard input") : platform::pathFromNative(file.c_str()).filename().string();
  // A path that ends in a separator has no file name part, so the argument itself becomes the
  // title.
  if (name.empty()) name = file;
  return name + (byClock ? ": run by clock" : ": run by timer");
}

// Standard input by the name the system gives it, read to its end.
std::filesystem::path sequencePath(const std::string& file) {
  // If the system offers no name for standard input, "-" falls through and is treated as an
  // ordinary path.
  if (file == "-") {
    if (auto in = platform::standardInputFile()) return *in;
  }
  return platform::pathFromNative(file.c_str());
}

}  // namespace

const char* const kTimelineHelp =
    "--timeline plays the file in simulated time through the program's own run\n"
    "loop and output actions, with no board and no waiting, and prints one line\n"
    "per report the board would receive, in the emulated board's trace format:\n"
    "  MICROS 0 OUT B0 B1 .. B8          a report (nine bytes, hex)\n"
    "  MICROS 0 STEP INDEX LINE ACTION   a step fires: INDEX from 0, LINE of the file\n"
    "                                    from 1, ACTION ON n, OFF n, BL n T1 T2, PU n T1\n"
    "  MICROS 0 END ENDED|STOPPED        the run is over, after the closer's reports\n"
    "MICROS counts microseconds from the Unix epoch on a virtual date: today's\n"
    "local date, the run starting at --from. A file that does not load has its\n"
    "status line and bad lines on stderr.";

// The callbacks keep a reference to `into`, so it must outlive the parsing of `app`.
void addTimelineOptions(CLI::App& app, TimelineCommandLine& into) {
  const std::string group = "Timeline (with --timeline)";
  CLI::Option* timeline =
      app.add_flag("--timeline", into.wanted, "Play the file in simulated time and print every report")->group(group);
  CLI::Option* byTimer = app.add_flag_callback(
      "--by-timer", [&into] { into.play.byClock = false; },
      "From the start until the run ends by itself and every "
      "output is off; at most 48 hours, or --for (the default)");
  CLI::Option* byClock = app.add_flag_callback(
      "--by-clock", [&into] { into.play.byClock = true; },
      "The time of day from --from for --for (default a day), "
      "then stopped as STOP would");
  CLI::Option* from =
      app.add_option_function<std::string>(
             "--from", [&into](const std::string& v) { into.play.from = *parseTimeOfDayArg(v); },
             "The time of day the run starts at (default 00:00:00); a fraction of a second "
             "starts it part-way into its first second, as a run started by hand")
          ->type_name("HH:MM:SS[.f]")
          ->check(valueCheck([](const std::string& v) { return parseTimeOfDayArg(v).has_value(); }, "a time of day"));
  CLI::Option* length =
      app.add_option_function<std::string>(
             "--for", [&into](const std::string& v) { into.play.length = parseDurationArg(v); },
             "How long to play: 90s, 10m, 2h, 1d or HH:MM:SS")
          ->type_name("LENGTH")
          ->check(valueCheck([](const std::string& v) { return parseDurationArg(v).has_value(); }, "a length"));
  // An empty name is refused because an empty svg field means that no picture is wanted.
  CLI::Option* svg = app.add_option("--svg", into.svg, "Also draw the timeline into PICTURE (SVG)")
                         ->type_name("PICTURE")
                         ->check(valueCheck([](const std::string& v) { return !v.empty(); }, "a file name"));
  // CLI11 makes an exclusion hold both ways, so one call is enough. With neither flag given,
  // byClock keeps its default of false, a run by timer.
  byClock->excludes(byTimer);
  for (CLI::Option* o : {byTimer, byClock, from, length, svg}) o->needs(timeline)->group(group);
}

namespace {

int playAndPrint(const TimelineCommandLine& o, const std::string& file) {
  // The lines gather in one buffer that goes out whole when full.
  std::vector<char> buffer(std::size_t{1} << 16);
  char* const lines = buffer.data();
  std::size_t used = 0;
  const auto flush = [lines, &used] {
    std::fwrite(lines, 1, used, stdout);
    used = 0;
  };
  // One date serves the trace, the picture and the play, so they agree even if midnight passes
  // meanwhile.
  const LocalDay today = LocalDay::today();
  TraceLineWriter writer(today.midnight() * 1000000);
  TimelinePicture picture(today);
  const bool drawing = !o.svg.empty();
  // The sink may be called from different threads but never from two at once, so `used`, the
  // writer and the picture need no lock.
  const TimelineSink sink = [&](const TimelineEvent& e) {
    // Room is made before writing: the writer is given no buffer size, so kTraceLineRoom bytes
    // must be free for the line about to come.
    if (used > buffer.size() - kTraceLineRoom) flush();
    used = static_cast<std::size_t>(writer.write(lines + used, e) - lines);
    if (drawing) picture.add(e);
  };
  const TimelineResult r = playTimeline(sequencePath(file), LocaleForms::fromSystem(), o.play, sink, today);
  flush();
  std::fflush(stdout);
  if (!r.load.table) {
    // The whole status line, a NUL or an escape sequence in it shown as text.
    const std::string status = platform::shownOnTerminal(r.load.status.text) + '\n';
    std::fwrite(status.data(), 1, status.size(), stderr);
    if (!r.load.readFailure.empty())
      std::fprintf(stderr, "brevant-check: %s: %s\n", platform::shownOnTerminal(file).c_str(),
                   r.load.readFailure.c_str());
    for (const auto& bad : r.load.badLines)
      std::fprintf(stderr, "line %d: %s\n", bad.line,
                   bad.kind == LoadOutcome::BadLine::Time ? "Time Error" : "Parameter Error");
    return kFailed;
  }
  if (drawing) {
    // Stream operations need not set errno, so it is cleared first; otherwise an older error could
    // be named as the cause.
    errno = 0;
    std::ofstream out(platform::pathFromNative(o.svg.c_str()), std::ios::binary);
    out << picture.svg(pictureTitle(file, o.play.byClock), r.start, o.play.byClock);
    // Closing forces out buffered data, so a failure such as a full disk shows in the state tested
    // next.
    out.close();
    if (!out) {
      const char* why = errno != 0 ? std::strerror(errno) : "cannot be written";
      std::fprintf(stderr, "brevant-check: %s: %s\n", platform::shownOnTerminal(o.svg).c_str(), why);
      return kFailed;
    }
  }
  return kPlayed;
}

}  // namespace

int timelineCommand(const TimelineCommandLine& o, const std::string& file) {
  try {
    return playAndPrint(o, file);
  } catch (const std::bad_alloc&) {
    // The picture is bounded; this is a machine with almost no memory left.
    std::fflush(stdout);
    std::fputs("brevant-check: out of memory for the timeline\n", stderr);
    return kFailed;
  }
}

}  // namespace brevant::timeline
