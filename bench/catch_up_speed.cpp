// --catch-up on a big file: 100,000 steps over a day on all eight outputs
// (ON, OFF, a pulse and a 100/100 blink in turn). The day is played once
// at the start, before the first tick; a gap in the ticks then only looks
// the outputs up, on the run's worker, before that tick's steps. Median of
// LORIMET_BENCH_CATCH_UP_ROUNDS (5) plays, and of 10,000 look-ups of gaps
// of a few seconds to two days.

#include <random>

#include "bench_support.h"
#include "timeline/catch_up.h"

namespace {

constexpr int kSteps = 100000;

std::string bigDay() {
  std::string text;
  char line[64];
  static const char* const kForms[] = {"ON%d", "OFF%d", "PU%d, 500", "BL%d, 100, 100"};
  for (int i = 0; i < kSteps; ++i) {
    const long s = static_cast<long>(i) * 86400 / kSteps;
    char what[32];
    std::snprintf(what, sizeof what, kForms[i / 8 % 4], i % 8 + 1);
    std::snprintf(line, sizeof line, "%ld:%02ld:%02ld, %s\n", s / 3600, s / 60 % 60, s % 60, what);
    text += line;
  }
  return text;
}

template <typename F>
double millis(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main() {
  bench::WorkDir work;
  const auto file = work / "big.txt";
  bench::writeFile(file, bigDay());
  const auto locale = brevant::LocaleForms::fromLocaleName("C");

  const int rounds = static_cast<int>(bench::seconds("LORIMET_BENCH_CATCH_UP_ROUNDS", 5));
  std::vector<double> plays;
  brevant::timeline::DayOfSteps day;
  for (int r = 0; r < rounds; ++r)
    plays.push_back(millis([&] { day = brevant::timeline::DayOfSteps::play(file, locale); }));
  if (!day.loaded()) bench::cannot("the big file did not load");

  std::mt19937 random(22);
  std::uniform_int_distribution<std::int64_t> second(0, 86399), length(2, 2 * 86400);
  std::vector<double> lookups;
  std::size_t armed = 0;
  for (int i = 0; i < 10000; ++i) {
    const brevant::platform::Ticks to = std::chrono::seconds(second(random));
    const brevant::platform::Ticks from = to - std::chrono::seconds(length(random));
    lookups.push_back(millis([&] { armed += day.passedOver(from, to).size(); }) * 1000.0);
  }
  std::fprintf(stderr, "catch-up: %d steps, %zu outputs armed in the look-ups\n", kSteps, armed);
  bench::printInfoFigure("catch-up: a day of 100,000 steps played", bench::fixed(bench::median(plays), 0) + " ms", "-",
                         "-");
  bench::printInfoFigure("catch-up after a gap: the look-up", bench::fixed(bench::median(lookups), 2) + " us", "-",
                         "-");
  bench::printInfoFigure("  its 99th percentile", bench::fixed(bench::percentile(lookups, 99), 2) + " us", "-", "-");
  return 0;
}
