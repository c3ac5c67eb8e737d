// Blink phase length error: brevant-run plays all eight outputs blinking
// 100/100 on the emulated board for LORIMET_BENCH_BLINK_SECONDS (30 s),
// and every phase (the time between two changes of one output in the
// trace) is compared with its 100 ms. Beside it, in the same seconds,
// eight threads each sleep 100 ms relative, over and over: how far such a
// bare sleep overshoots is what the machine itself can do.
//
//   blink_phase BREVANT_RUN

#include <atomic>

#include "bench_support.h"

namespace {

constexpr double kPhaseMicros = 100000;

using Report = bench::OutputReport;

// |phase - 100 ms| in microseconds for every whole phase of every output
// while it blinks: from its first switch-on to the first of the clearing
// reports at the end.
std::vector<double> phaseErrors(const std::vector<Report>& reports, long long until) {
  std::vector<double> errors;
  for (int bit = 0; bit < 8; ++bit) {
    unsigned last = 0;
    long long since = -1;
    for (std::size_t i = 0; i < reports.size() && reports[i].micros < until; ++i) {
      const unsigned now = (reports[i].outputs >> bit) & 1u;
      if (now == last) continue;
      if (since >= 0) errors.push_back(std::abs(static_cast<double>(reports[i].micros - since) - kPhaseMicros));
      since = reports[i].micros;
      last = now;
    }
  }
  return errors;
}

// Eight threads sleeping 100 ms relative until `stop`: each sleep's overshoot.
std::vector<double> bareSleepErrors(const std::atomic<bool>& stop) {
  std::vector<std::vector<double>> per(8);
  std::vector<std::thread> threads;
  for (auto& mine : per) {
    threads.emplace_back([&stop, &mine] {
      while (!stop.load()) {
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto slept = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0);
        mine.push_back(std::abs(slept.count() - kPhaseMicros));
      }
    });
  }
  for (auto& t : threads) t.join();
  std::vector<double> all;
  for (const auto& v : per) all.insert(all.end(), v.begin(), v.end());
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) bench::cannot("usage: blink_phase BREVANT_RUN");
  const int seconds = static_cast<int>(bench::seconds("LORIMET_BENCH_BLINK_SECONDS", 30));
  bench::WorkDir work;

  // Eight blinks at the start; an ON step after `seconds` ends the run by timer.
  std::string program;
  for (int n = 1; n <= 8; ++n) program += "0:00:00, BL" + std::to_string(n) + ", 100, 100\n";
  char end[32];
  std::snprintf(end, sizeof end, "%d:%02d:%02d, ON1\n", seconds / 3600, seconds / 60 % 60, seconds % 60);
  program += end;
  bench::writeFile(work / "blink.txt", program);

  std::atomic<bool> stop{false};
  std::vector<double> bare;
  std::thread sleeper([&] { bare = bareSleepErrors(stop); });

  bench::Child run({{argv[1], "--by-timer", (work / "blink.txt").string()},
                    {"BREVANT_EMULATED_CARDS=0", "BREVANT_EMULATED_TRACE=" + (work / "trace").string(),
                     "BREVANT_EMULATED_CONTROL=", "XDG_RUNTIME_DIR=" + (work / "run").string()},
                    work.path(),
                    work / "out.txt",
                    work / "err.txt"});
  const bool ended = run.waitFor(std::chrono::seconds(seconds + 30));
  stop = true;
  sleeper.join();
  if (!ended) bench::cannot("brevant-run did not end");
  if (const int code = run.wait(); code != 0) bench::cannot("brevant-run failed (" + std::to_string(code) + "): " + bench::readFile(work / "err.txt"));

  const auto reports = bench::outputReports(work / "trace");
  // The phases end before the ON1 step (it fires in the second `seconds`
  // after the first blink report) and before the clearing at the end.
  if (reports.size() < 20) bench::cannot("too few reports in the trace");
  long long first = 0;
  for (const auto& r : reports)
    if (r.outputs != 0) {
      first = r.micros;
      break;
    }
  const long long until = std::min(reports[reports.size() - 9].micros,
                                   first + static_cast<long long>(seconds - 1) * 1000000);
  const auto ours = phaseErrors(reports, until);
  if (ours.size() < 8 * 10) bench::cannot("too few phases in the trace");

  const double ours50 = bench::percentile(ours, 50) / 1000, ours99 = bench::percentile(ours, 99) / 1000;
  const double bare50 = bench::percentile(bare, 50) / 1000, bare99 = bench::percentile(bare, 99) / 1000;
  bench::printRatioFigure("blink phase error p50 (8 x 100/100, " + std::to_string(ours.size()) + ")",
                          ours50, bare50, "ms", 3, 2.0);
  bench::printRatioFigure("blink phase error p99", ours99, bare99, "ms", 3, 3.0);
  return 0;
}
