// Step lateness: brevant-run plays, by clock, one step on each of the next
// LORIMET_BENCH_LATENESS_SECONDS (60) seconds against the emulated board;
// a step's lateness is the time from its second's start to its report in
// the trace. Beside it, in the same run, a thread of the same priority
// sleeps with a bare absolute clock_nanosleep to the same boundaries: its
// lateness is what the machine itself can do.
//
//   step_lateness BREVANT_RUN

#include <ctime>

#include "bench_support.h"
#include "platform/thread_priority.h"

namespace {

constexpr long long kMicros = 1000000;

long long wallMicros() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<long long>(ts.tv_sec) * kMicros + ts.tv_nsec / 1000;
}

// "H:MM:SS, ON1" or OFF1, by turns, for the local time of each boundary.
std::string programFor(const std::vector<long long>& boundaries) {
  std::string text;
  for (std::size_t i = 0; i < boundaries.size(); ++i) {
    const std::time_t t = static_cast<std::time_t>(boundaries[i] / kMicros);
    std::tm parts{};
    ::localtime_r(&t, &parts);
    char line[32];
    std::snprintf(line, sizeof line, "%d:%02d:%02d, %s1\n", parts.tm_hour, parts.tm_min, parts.tm_sec,
                  i % 2 == 0 ? "ON" : "OFF");
    text += line;
  }
  return text;
}

// The bare limit: absolute sleeps on the wall clock to each boundary.
std::vector<double> bareLateness(const std::vector<long long>& boundaries) {
  brevant::platform::raiseThreadPriority();
  std::vector<double> late;
  for (const long long b : boundaries) {
    timespec at{static_cast<std::time_t>(b / kMicros), 0};
    while (::clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
    late.push_back(static_cast<double>(wallMicros() - b));
  }
  return late;
}


}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) bench::cannot("usage: step_lateness BREVANT_RUN");
  const int steps = static_cast<int>(bench::seconds("LORIMET_BENCH_LATENESS_SECONDS", 60));
  if (steps < 2) bench::cannot("LORIMET_BENCH_LATENESS_SECONDS must be 2 or more");
  bench::WorkDir work;

  // The first step two seconds ahead leaves time for the start-up.
  const long long first = (wallMicros() / kMicros + 2) * kMicros;
  std::vector<long long> boundaries;
  for (int i = 0; i < steps; ++i) boundaries.push_back(first + i * kMicros);
  bench::writeFile(work / "steps.txt", programFor(boundaries));

  bench::Child run({{argv[1], "--by-clock", (work / "steps.txt").string()},
                    {"BREVANT_EMULATED_CARDS=0", "BREVANT_EMULATED_TRACE=" + (work / "trace").string(),
                     "BREVANT_EMULATED_CONTROL=", "XDG_RUNTIME_DIR=" + (work / "run").string()},
                    work.path(),
                    work / "out.txt",
                    work / "err.txt"});
  std::vector<double> bare;
  std::thread sleeper([&] { bare = bareLateness(boundaries); });
  sleeper.join();
  // Half a second past the last step, STOP.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  run.signal(SIGTERM);
  if (!run.waitFor(std::chrono::seconds(10))) bench::cannot("brevant-run did not stop");
  if (const int code = run.wait(); code != 0)
    bench::cannot("brevant-run failed (" + std::to_string(code) + "): " + bench::readFile(work / "err.txt"));

  // Each step's report: the first report at or after its boundary. A step
  // missed in its second counts as a whole second late.
  std::vector<long long> reports;
  for (const auto& r : bench::outputReports(work / "trace")) reports.push_back(r.micros);
  std::vector<double> ours;
  std::size_t r = 0;
  int missed = 0;
  for (const long long b : boundaries) {
    while (r < reports.size() && reports[r] < b) ++r;
    if (r < reports.size() && reports[r] < b + kMicros) {
      ours.push_back(static_cast<double>(reports[r] - b));
    } else {
      ours.push_back(static_cast<double>(kMicros));
      ++missed;
    }
  }
  if (missed > 0) std::fprintf(stderr, "bench: %d of %d steps had no report in their second\n", missed, steps);

  const std::string n = std::to_string(steps);
  bench::printRatioFigure("step lateness p50 (" + n + " steps by clock)", bench::percentile(ours, 50),
                          bench::percentile(bare, 50), "us", 1, 2.0);
  bench::printRatioFigure("step lateness p99", bench::percentile(ours, 99), bench::percentile(bare, 99), "us",
                          1, 3.0);
  return 0;
}
