#include "timeline/timeline_command.h"

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "platform/paths.h"
#include "sequence/loader.h"
#include "sequence/time_field.h"
#include "timeline/duration_text.h"
#include "timeline/timeline.h"
#include "timeline/timeline_picture.h"
#include "timeline/trace_lines.h"

namespace brevant::timeline {

namespace {

constexpr int kPlayed = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr const char* kUsageText =
    "usage: brevant-check --timeline [--by-clock | --by-timer] [--from HH:MM:SS[.f]]\n"
    "                     [--for LENGTH] [--svg PICTURE] FILE\n"
    "Plays the sequence file in simulated time through the program's own run loop\n"
    "and output actions, with no board and no waiting, and prints one line per\n"
    "report the board would receive, in the emulated board's trace format:\n"
    "  MICROS 0 OUT B0 B1 .. B8          a report (nine bytes, hex)\n"
    "  MICROS 0 STEP INDEX LINE ACTION   a step fires: INDEX from 0, LINE of the file\n"
    "                                    from 1, ACTION ON n, OFF n, BL n T1 T2, PU n T1\n"
    "  MICROS 0 END ENDED|STOPPED        the run is over, after the closer's reports\n"
    "MICROS counts microseconds from the Unix epoch on a virtual date: today's\n"
    "local date, the run starting at --from (default 00:00:00; a fraction of a\n"
    "second starts it part-way into its first second, as a run started by hand).\n"
    "  --by-timer   (the default) from the start until the run ends by itself and\n"
    "               every output is off; at most 48 hours, or --for\n"
    "  --by-clock   the time of day from --from for --for (default a day), then\n"
    "               stopped as STOP would\n"
    "  --for        90s, 10m, 2h, 1d or HH:MM:SS\n"
    "  --svg        also draws the timeline into PICTURE (SVG)\n"
    "Exit code 0 when the file plays, 1 when it does not load (its status line and\n"
    "bad lines go to stderr) or the picture cannot be written, 2 for a usage error.\n";

struct Options {
  TimelineOptions play;
  std::string file;
  std::string svg;
};

std::optional<Options> parse(int argc, char** argv) {
  Options o;
  bool haveFile = false, haveMode = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--timeline") continue;
    if (a == "--by-clock" || a == "--by-timer") {
      if (haveMode) return std::nullopt;
      haveMode = true;
      o.play.byClock = a == "--by-clock";
    } else if (a == "--from") {
      const char* v = value();
      const auto t = v ? parseTimeOfDayArg(v) : std::nullopt;
      if (!t) return std::nullopt;
      o.play.from = *t;
    } else if (a == "--for") {
      const char* v = value();
      o.play.length = v ? parseDurationArg(v) : std::nullopt;
      if (!o.play.length) return std::nullopt;
    } else if (a == "--svg") {
      const char* v = value();
      if (!v || !*v) return std::nullopt;
      o.svg = v;
    } else if (!haveFile && (a == "-" || a.empty() || a.front() != '-')) {
      o.file = argv[i];
      haveFile = true;
    } else {
      return std::nullopt;
    }
  }
  if (!haveFile) return std::nullopt;
  return o;
}

std::string pictureTitle(const Options& o) {
  std::string name = platform::pathFromNative(o.file.c_str()).filename().string();
  if (name.empty()) name = o.file;
  return name + (o.play.byClock ? ": run by clock" : ": run by timer");
}

}  // namespace

bool isTimelineCommand(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--timeline") return true;
  return false;
}

int timelineCommand(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
      std::fputs(kUsageText, stdout);
      return kPlayed;
    }
  }
  const std::optional<Options> o = parse(argc, argv);
  if (!o) {
    std::fputs(kUsageText, stderr);
    return kUsage;
  }

  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  const std::int64_t midnight = todaysMidnightMicros();
  TimelinePicture picture;
  const bool drawing = !o->svg.empty();
  const TimelineSink sink = [&](const TimelineEvent& e) {
    const std::string line = traceLine(e, midnight);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    if (drawing) picture.add(e);
  };
  const TimelineResult r =
      playTimeline(platform::pathFromNative(o->file.c_str()), LocaleForms::fromSystem(), o->play, sink);
  std::fflush(stdout);
  if (!r.load.table) {
    std::fprintf(stderr, "%s\n", r.load.status.text.c_str());
    for (const auto& bad : r.load.badLines)
      std::fprintf(stderr, "line %d: %s\n", bad.line,
                   bad.kind == LoadOutcome::BadLine::Time ? "Time Error" : "Parameter Error");
    return kFailed;
  }
  if (drawing) {
    std::ofstream out(platform::pathFromNative(o->svg.c_str()), std::ios::binary);
    out << picture.svg(pictureTitle(*o), r.start);
    out.close();
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", o->svg.c_str());
      return kFailed;
    }
  }
  return kPlayed;
}

}  // namespace brevant::timeline
