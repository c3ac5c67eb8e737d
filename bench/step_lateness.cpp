// Step lateness as a user meets it: brevant-run plays, by clock, four steps
// in every second on outputs 1 to 4 (all on, then all off, by turns) while
// outputs 5 to 8 blink 100/100 and the inputs are polled every 100 ms, all
// on the emulated board. A tick's lateness is the time from its second's
// start to the report of the last of its four steps in the trace. LORIMET_BENCH_LATENESS_RUNS
// (4) runs of LORIMET_BENCH_LATENESS_SECONDS (150) ticks each. Beside each
// run, a thread of the same priority and timer slack sleeps with a bare
// absolute clock_nanosleep to the same seconds: what the machine can do.
//
//   step_lateness BREVANT_RUN

#include <algorithm>
#include <ctime>

#include "bench_support.h"
#include "platform/thread_priority.h"

namespace {

constexpr long long kMicros = 1000000;

std::string clockOf(long long micros) {
  const std::time_t t = static_cast<std::time_t>(micros / kMicros);
  std::tm parts{};
  ::localtime_r(&t, &parts);
  char text[16];
  std::snprintf(text, sizeof text, "%d:%02d:%02d", parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

// The blinks start a second before the first tick; then the four steps of
// each tick, ON by turns with OFF.
std::string programFor(const std::vector<long long>& ticks) {
  std::string text;
  for (int n = 5; n <= 8; ++n) text += clockOf(ticks.front() - kMicros) + ", BL" + std::to_string(n) + ", 100, 100\n";
  for (std::size_t i = 0; i < ticks.size(); ++i)
    for (int n = 1; n <= 4; ++n) text += clockOf(ticks[i]) + (i % 2 == 0 ? ", ON" : ", OFF") + std::to_string(n) + "\n";
  return text;
}

// The bare limit: absolute sleeps on the wall clock to each tick.
std::vector<double> bareLateness(const std::vector<long long>& ticks) {
  brevant::platform::raiseThreadPriority();
  std::vector<double> late;
  for (const long long b : ticks) {
    timespec at{static_cast<std::time_t>(b / kMicros), 0};
    while (::clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
    late.push_back(static_cast<double>(bench::wallMicros() - b));
  }
  return late;
}

struct Run {
  std::vector<double> ours, bare;
};

Run runOnce(const std::string& program, int seconds) {
  bench::WorkDir work;
  // Two seconds for the start-up, one for the blinks to get going.
  const long long first = (bench::wallMicros() / kMicros + 3) * kMicros;
  std::vector<long long> ticks;
  for (int i = 0; i < seconds; ++i) ticks.push_back(first + i * kMicros);
  bench::writeFile(work / "steps.txt", programFor(ticks));

  bench::Child run({{program, "--by-clock", (work / "steps.txt").string()},
                    bench::ourEnvironment(work.path(), (work / "trace").string(), 100),
                    work.path(),
                    work / "out.txt",
                    work / "err.txt"});
  Run r;
  std::thread sleeper([&] { r.bare = bareLateness(ticks); });
  sleeper.join();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  run.signal(SIGTERM);
  if (!run.waitFor(std::chrono::seconds(10))) bench::cannot("brevant-run did not stop");
  if (const int code = run.wait(); code != 0)
    bench::cannot("brevant-run failed (" + std::to_string(code) + "): " + bench::readFile(work / "err.txt"));

  // A tick's lateness is that of its worst step: for each of outputs 1 to
  // 4, the first report at or after its second that shows the output in the
  // tick's state; the latest of the four counts. A step with no such report
  // within its second counts as a whole second late.
  const auto reports = bench::outputReports(work / "trace");
  std::size_t k = 0;
  int missed = 0;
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
      if (!seen) ++missed;
    }
    r.ours.push_back(static_cast<double>(worst));
  }
  if (missed > 0) std::fprintf(stderr, "bench: %d steps of %d ticks had no report in their second\n", missed, seconds);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) bench::cannot("usage: step_lateness BREVANT_RUN");
  const int seconds = static_cast<int>(bench::seconds("LORIMET_BENCH_LATENESS_SECONDS", 150));
  const int runs = static_cast<int>(bench::seconds("LORIMET_BENCH_LATENESS_RUNS", 4));
  if (seconds < 2 || runs < 1) bench::cannot("LORIMET_BENCH_LATENESS_SECONDS must be 2 or more, _RUNS 1 or more");

  std::vector<double> ours, bare;
  double worstRatio = 0, worstOurs = 0, worstBare = 0;
  for (int i = 0; i < runs; ++i) {
    const Run r = runOnce(argv[1], seconds);
    ours.insert(ours.end(), r.ours.begin(), r.ours.end());
    bare.insert(bare.end(), r.bare.begin(), r.bare.end());
    const double o = bench::percentile(r.ours, 50), b = bench::percentile(r.bare, 50);
    if (b > 0 && o / b > worstRatio) {
      worstRatio = o / b;
      worstOurs = o;
      worstBare = b;
    }
  }

  const std::string n = std::to_string(runs * seconds);
  bench::printRatioFigure("step lateness p50, worst of 4 steps (" + n + " ticks)", bench::percentile(ours, 50),
                          bench::percentile(bare, 50), "us", 1, 1.5);
  bench::printRatioFigure("step lateness p99, worst of 4 steps", bench::percentile(ours, 99),
                          bench::percentile(bare, 99), "us", 1, 2.0);
  bench::printRatioFigure("step lateness p50, worst of " + std::to_string(runs) + " runs", worstOurs, worstBare, "us",
                          1, 2.0);
  return 0;
}
