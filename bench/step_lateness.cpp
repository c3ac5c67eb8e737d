// Step lateness as a user meets it: brevant-run plays, by clock, four steps
// in every second on outputs 1 to 4 (all on, then all off, by turns) while
// outputs 5 to 8 blink 100/100 and the inputs are polled every 100 ms, all
// on the emulated board. A tick's lateness is the time from its second's
// start to the report of the last of its four steps in the trace. LORIMET_BENCH_LATENESS_RUNS
// (4) runs of LORIMET_BENCH_LATENESS_SECONDS (150) ticks each. Beside each
// run, a thread of the same priority and timer slack sleeps with a bare
// absolute clock_nanosleep to the same seconds and writes four trace lines
// as the emulated board does: what the machine can do.
//
//   step_lateness BREVANT_RUN

#include "lateness.h"

int main(int argc, char** argv) {
  if (argc != 2) bench::cannot("usage: step_lateness BREVANT_RUN");
  const int seconds = static_cast<int>(bench::seconds("LORIMET_BENCH_LATENESS_SECONDS", 150));
  const int runs = static_cast<int>(bench::seconds("LORIMET_BENCH_LATENESS_RUNS", 4));
  if (seconds < 2 || runs < 1) bench::cannot("LORIMET_BENCH_LATENESS_SECONDS must be 2 or more, _RUNS 1 or more");

  std::vector<double> ours, bare;
  double worstRatio = 0, worstOurs = 0, worstBare = 0;
  for (int i = 0; i < runs; ++i) {
    const auto r = bench::lateness::runOnce(argv[1], seconds);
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
