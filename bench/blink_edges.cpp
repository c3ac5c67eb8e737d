// Blink edges against their ideal times, as a user who watches a long
// blink meets them: brevant-run plays all eight outputs blinking 100/100 on
// the emulated board for LORIMET_BENCH_BLINK_SECONDS (600), and every edge
// k of an output is compared with its first switch-on plus k times 100 ms.
// The figure is the error of the edges in the run's last minute. Beside it,
// eight threads of the pool threads' priority and timer slack sleep to
// absolute deadlines 100 ms apart for as long: what the machine can do.
//
// The trace is stamped with the wall clock and the timers count on the
// steady one; the two are tied at the start and at the end of the run, so
// a slewing wall clock does not count as our error.
//
//   blink_edges BREVANT_RUN

#include <time.h>

#include <atomic>

#include "bench_support.h"

namespace {

constexpr long long kPhaseMicros = 100000;

long long steadyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The wall clock and the steady clock at one moment.
struct Tie {
  long long wall, steady;
};

Tie tieClocks() { return {bench::wallMicros(), steadyMicros()}; }

// Edges of every output, in steady micros, from the first report that
// switches it on up to `until` (wall): each edge's error to the nearest
// moment its schedule has for an edge to that state (switch-ons at even
// phases, switch-offs at odd ones), for the edges after `from` (wall). A
// wake-up late by more than a phase skips whole cycles rather than shifting
// the rest, so an edge is held against its own phase, not counted from the
// first; the phases passed over are added to `skipped`.
std::vector<double> edgeErrors(const std::vector<bench::OutputReport>& reports, Tie a, Tie b, long long from,
                               long long until, long long& skipped) {
  const double rate = static_cast<double>(b.steady - a.steady) / static_cast<double>(b.wall - a.wall);
  const auto steady = [&](long long wall) {
    return static_cast<double>(a.steady) + static_cast<double>(wall - a.wall) * rate;
  };
  constexpr double kPhase = static_cast<double>(kPhaseMicros);
  std::vector<double> errors;
  skipped = 0;
  for (int bit = 0; bit < 8; ++bit) {
    unsigned last = 0;
    double origin = -1;
    long long previous = 0;
    for (const auto& r : reports) {
      if (r.micros >= until) break;
      const unsigned now = (r.outputs >> bit) & 1u;
      if (now == last) continue;
      last = now;
      if (origin < 0) origin = steady(r.micros);
      const double offset = steady(r.micros) - origin;
      // The nearest phase of this edge's parity: even for on, odd for off.
      const double shift = now == 1 ? 0 : kPhase;
      const long long phase =
          2 * static_cast<long long>(std::llround((offset - shift) / (2 * kPhase))) + (now == 1 ? 0 : 1);
      if (r.micros >= from) {
        errors.push_back(std::abs(offset - static_cast<double>(phase) * kPhase));
        if (phase > previous + 1) skipped += phase - previous - 1;
      }
      previous = phase;
    }
  }
  return errors;
}

// Eight threads sleeping to absolute deadlines until `stop`; the errors of
// the wake-ups after `fromSeconds`.
std::vector<double> bareEdgeErrors(const std::atomic<bool>& stop, double fromSeconds) {
  std::vector<std::vector<double>> per(8);
  std::vector<std::thread> threads;
  for (auto& mine : per) {
    threads.emplace_back([&stop, &mine, fromSeconds] {
      timespec origin{};
      clock_gettime(CLOCK_MONOTONIC, &origin);
      const long long start = origin.tv_sec * 1000000LL + origin.tv_nsec / 1000;
      for (long long k = 1; !stop.load(); ++k) {
        const long long due = start + k * kPhaseMicros;
        const timespec at{static_cast<time_t>(due / 1000000), static_cast<long>(due % 1000000) * 1000};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
        }
        if (static_cast<double>(k * kPhaseMicros) >= fromSeconds * 1e6)
          mine.push_back(static_cast<double>(steadyMicros() - due));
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
  if (argc != 2) bench::cannot("usage: blink_edges BREVANT_RUN");
  const int seconds = static_cast<int>(bench::seconds("LORIMET_BENCH_BLINK_SECONDS", 600));
  if (seconds < 10) bench::cannot("LORIMET_BENCH_BLINK_SECONDS must be 10 or more");
  // The last minute, or the last tenth of a shorter run.
  const int window = std::min(60, std::max(1, seconds / 10));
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
  std::thread sleeper([&] { bare = bareEdgeErrors(stop, seconds - 1 - window); });

  const Tie start = tieClocks();
  bench::Child run({{argv[1], "--by-timer", (work / "blink.txt").string()},
                    bench::ourEnvironment(work.path(), (work / "trace").string(), 1000),
                    work.path(),
                    work / "out.txt",
                    work / "err.txt"});
  const bool ended = run.waitFor(std::chrono::seconds(seconds + 30));
  const Tie finish = tieClocks();
  stop = true;
  sleeper.join();
  if (!ended) bench::cannot("brevant-run did not end");
  if (const int code = run.wait(); code != 0)
    bench::cannot("brevant-run failed (" + std::to_string(code) + "): " + bench::readFile(work / "err.txt"));

  const auto reports = bench::outputReports(work / "trace");
  if (reports.size() < 20) bench::cannot("too few reports in the trace");
  long long first = 0;
  for (const auto& r : reports)
    if (r.outputs != 0) {
      first = r.micros;
      break;
    }
  // The edges end before the ON1 step, a second early, and the clearing.
  const long long until =
      std::min(reports[reports.size() - 9].micros, first + static_cast<long long>(seconds - 1) * 1000000);
  const long long from = until - static_cast<long long>(window) * 1000000;
  long long skipped = 0;
  const auto ours = edgeErrors(reports, start, finish, from, until, skipped);
  if (ours.size() < 8 * 10) bench::cannot("too few edges in the trace");

  const double ours50 = bench::percentile(ours, 50) / 1000, ours99 = bench::percentile(ours, 99) / 1000;
  const double bare50 = bench::percentile(bare, 50) / 1000, bare99 = bench::percentile(bare, 99) / 1000;
  const std::string when =
      seconds >= 120 ? "after " + std::to_string(seconds / 60) + " min" : "after " + std::to_string(seconds) + " s";
  bench::printInfoFigure("blink edge p50, " + when, bench::fixed(ours50, 3) + " ms", bench::fixed(bare50, 3) + " ms",
                         bench::fixed(ours50 / bare50, 2) + "x");
  bench::printFigure("blink edge p99, " + when + " (8 x 100/100)", bench::fixed(ours99, 3) + " ms",
                     bench::fixed(bare99, 3) + " ms", bench::fixed(ours99 / bare99, 2) + "x", "at most 2 ms",
                     ours99 <= 2.0);
  // Phases a wake-up late by more than a phase passed over, of 8 outputs.
  bench::printInfoFigure("blink phases skipped, " + when, std::to_string(skipped), "0", "-");
  return 0;
}
