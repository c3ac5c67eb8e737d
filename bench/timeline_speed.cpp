// The timeline of a day of a busy file (a step every second, each a blink
// of 100/100 on the next output, so all eight outputs blink all day) played
// with a sink that only counts, beside the bare work of the same day: each
// second's steps looked up in the sorted table, and the same number of
// expiries through a bare binary heap. Median of LORIMET_BENCH_TIMELINE_ROUNDS
// (5) rounds of each, taken in turns.

#include <algorithm>
#include <queue>

#include "bench_support.h"
#include "card/card.h"
#include "timeline/timeline.h"

namespace {

constexpr int kSeconds = 86400;

std::string busyDay() {
  std::string text;
  char line[48];
  for (int i = 0; i < kSeconds; ++i) {
    std::snprintf(line, sizeof line, "%d:%02d:%02d, BL%d, 100, 100\n", i / 3600, i / 60 % 60, i % 60, i % 8 + 1);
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

// The same day without the program: every tick looks up its steps in the
// sorted triggers, and every edge of eight 100/100 blinks passes through a
// heap.
std::size_t bareDay(const std::vector<std::int64_t>& triggers) {
  std::size_t fired = 0, edges = 0;
  struct Entry {
    std::int64_t due;  // ms
    int output;
    std::uint64_t arming;
    bool operator>(const Entry& o) const { return due > o.due; }
  };
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> heap;
  std::uint64_t arming[8] = {};
  for (std::int64_t s = 0; s < kSeconds; ++s) {
    while (!heap.empty() && heap.top().due < s * 1000) {
      const Entry e = heap.top();
      heap.pop();
      if (e.arming != arming[e.output]) continue;  // re-armed since
      ++edges;
      heap.push({e.due + 100, e.output, e.arming});
    }
    const auto [from, to] = std::equal_range(triggers.begin(), triggers.end(), s);
    for (auto t = from; t != to; ++t) {
      ++fired;
      const int output = static_cast<int>(s % 8);
      heap.push({s * 1000 + 100, output, ++arming[output]});
      ++edges;
    }
  }
  return fired + edges;
}

}  // namespace

int main() {
  const int rounds = static_cast<int>(bench::seconds("LORIMET_BENCH_TIMELINE_ROUNDS", 5));
  bench::WorkDir work;
  const auto file = work / "busy-day.txt";
  bench::writeFile(file, busyDay());
  const brevant::LocaleForms locale = brevant::LocaleForms::fromLocaleName("C");
  const brevant::timeline::TimelineOptions day{true, brevant::platform::Ticks{0}, std::nullopt};
  std::vector<std::int64_t> triggers;
  for (int i = 0; i < kSeconds; ++i) triggers.push_back(i);

  std::size_t reports = 0, steps = 0, bare = 0;
  std::vector<double> ours, limit;
  for (int r = 0; r < rounds; ++r) {
    reports = steps = 0;
    ours.push_back(millis([&] {
      const auto result = brevant::timeline::playTimeline(file, locale, day, [&](const brevant::timeline::TimelineEvent& e) {
        reports += e.kind == brevant::timeline::TimelineEvent::Report;
        steps += e.kind == brevant::timeline::TimelineEvent::Step;
      });
      if (!result.load.table) bench::cannot("the busy day did not load: " + result.load.status.text);
    }));
    limit.push_back(millis([&] { bare = bareDay(triggers); }));
  }
  if (steps != kSeconds) bench::cannot("the busy day fired " + std::to_string(steps) + " steps");
  if (bare == 0) bench::cannot("the bare day did nothing");
  std::fprintf(stderr, "busy day: %zu steps, %zu reports\n", steps, reports);
  bench::printRatioFigure("timeline of a busy day (86,400 steps, 8x 100/100)", bench::median(ours),
                          bench::median(limit), "ms", 0, 2.0);
  return 0;
}
