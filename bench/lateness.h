#pragma once
// Step lateness as step_lateness and mqtt_bench measure it: brevant-run by
// clock plays four steps in every second on outputs 1 to 4 (all on, then
// all off, by turns) while outputs 5 to 8 blink 100/100 and the inputs are
// polled every 100 ms, on the emulated board. A tick's lateness is the time
// from its second's start to the report of the last of its four steps.

#include <ctime>

#include "bench_support.h"
#include "platform/thread_priority.h"

namespace bench::lateness {

constexpr long long kMicros = 1000000;

inline std::string clockOf(long long micros) {
  const std::time_t t = static_cast<std::time_t>(micros / kMicros);
  std::tm parts{};
  ::localtime_r(&t, &parts);
  char text[16];
  std::snprintf(text, sizeof text, "%d:%02d:%02d", parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

// The blinks start a second before the first tick; then the four steps of
// each tick, ON by turns with OFF.
inline std::string programFor(const std::vector<long long>& ticks) {
  std::string text;
  for (int n = 5; n <= 8; ++n) text += clockOf(ticks.front() - kMicros) + ", BL" + std::to_string(n) + ", 100, 100\n";
  for (std::size_t i = 0; i < ticks.size(); ++i)
    for (int n = 1; n <= 4; ++n) text += clockOf(ticks[i]) + (i % 2 == 0 ? ", ON" : ", OFF") + std::to_string(n) + "\n";
  return text;
}

// The bare limit: absolute sleeps on the wall clock to each tick, then per
// step what the emulated board does with a report: a line stamped and
// written to a trace file (the first write after a pause costs the file
// system tens of microseconds, which a real board would not). The tick's
// lateness is its fourth line's stamp, as ours is its fourth report's.
inline std::vector<double> bareLateness(const std::vector<long long>& ticks, const fs::path& trace) {
  brevant::platform::raiseThreadPriority();
  std::FILE* file = std::fopen(trace.c_str(), "a");
  if (file == nullptr) cannot("cannot write " + trace.string());
  std::vector<double> late;
  for (const long long b : ticks) {
    timespec at{static_cast<std::time_t>(b / kMicros), 0};
    while (::clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
    long long stamp = 0;
    for (int step = 0; step < 4; ++step) {
      stamp = wallMicros();
      char line[96];
      std::snprintf(line, sizeof line, "%lld 0 OUT 00 05 %02X 00 00 00 00 00 00\n", stamp, step);
      std::fputs(line, file);
      std::fflush(file);
    }
    late.push_back(static_cast<double>(stamp - b));
  }
  std::fclose(file);
  return late;
}

// Each tick's lateness is that of its worst step: for each of outputs 1 to
// 4, the first report at or after its second that shows the output in the
// tick's state; the latest of the four counts. A step with no such report
// within its second counts as a whole second late (and in `missed`).
inline std::vector<double> tickLateness(const std::vector<OutputReport>& reports, const std::vector<long long>& ticks,
                                        int* missed) {
  std::vector<double> late;
  std::size_t k = 0;
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    const unsigned target = i % 2 == 0 ? 0xF : 0x0;
    while (k < reports.size() && reports[k].micros < ticks[i]) ++k;
    long long worst = 0;
    for (unsigned bit = 1; bit <= 8; bit <<= 1) {
      std::size_t j = k;
      while (j < reports.size() && reports[j].micros < ticks[i] + kMicros &&
             (reports[j].outputs & bit) != (target & bit))
        ++j;
      const bool seen = j < reports.size() && reports[j].micros < ticks[i] + kMicros;
      worst = std::max(worst, seen ? reports[j].micros - ticks[i] : kMicros);
      if (!seen) ++*missed;
    }
    late.push_back(static_cast<double>(worst));
  }
  return late;
}

struct Run {
  std::vector<double> ours, bare;
};

// One run of `seconds` ticks of brevant-run with `extra` options; beside
// it, the bare limit in the same seconds.
inline Run runOnce(const std::string& program, int seconds, const std::vector<std::string>& extra = {}) {
  WorkDir work;
  // Two seconds for the start-up, one for the blinks to get going.
  const long long first = (wallMicros() / kMicros + 3) * kMicros;
  std::vector<long long> ticks;
  for (int i = 0; i < seconds; ++i) ticks.push_back(first + i * kMicros);
  writeFile(work / "steps.txt", programFor(ticks));

  std::vector<std::string> argv{program, "--by-clock"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.push_back((work / "steps.txt").string());
  Child run({argv, ourEnvironment(work.path(), (work / "trace").string(), 100), work.path(), work / "out.txt",
             work / "err.txt"});
  Run r;
  std::thread sleeper([&] { r.bare = bareLateness(ticks, work / "bare-trace"); });
  sleeper.join();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  run.signal(SIGTERM);
  if (!run.waitFor(std::chrono::seconds(10))) cannot("brevant-run did not stop");
  if (const int code = run.wait(); code != 0)
    cannot("brevant-run failed (" + std::to_string(code) + "): " + readFile(work / "err.txt"));

  int missed = 0;
  r.ours = tickLateness(outputReports(work / "trace"), ticks, &missed);
  if (missed > 0) std::fprintf(stderr, "bench: %d steps of %d ticks had no report in their second\n", missed, seconds);
  return r;
}

}  // namespace bench::lateness
