// The timeline of a day of a busy file (a step every second, each a blink
// of 100/100 on the next output, so all eight outputs blink all day) as a
// user runs it: `brevant-check --timeline --by-clock FILE > /dev/null`,
// the whole command, beside a bare event heap that writes the same kind of
// lines to /dev/null: each second's steps looked up in the sorted table,
// every edge of eight 100/100 blinks through a binary heap, each formatted
// with std::to_chars into one buffer. For information, the play in this
// process with a sink that only counts. Median of
// LORIMET_BENCH_TIMELINE_ROUNDS (11) rounds of each, taken in turns: a
// second or two of the machine running faster or slower meets both.
//
//   timeline_speed BREVANT_CHECK

#include <algorithm>
#include <charconv>
#include <cstring>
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

// Lines as the timeline prints them, into one buffer written out whole.
class BareLines {
 public:
  explicit BareLines(std::FILE* out) : out_(out) {}
  ~BareLines() { flush(); }
  void report(std::int64_t micros, std::uint8_t outputs) {
    put(micros);
    add(" 0 OUT 00 05 ");
    hex(outputs);
    add(" 00 00 00 00 00 00 00\n");
  }
  void step(std::int64_t micros, std::int64_t index, int output) {
    put(micros);
    add(" 0 STEP ");
    put(index);
    add(" ");
    put(index + 1);
    add(" BL ");
    put(output + 1);
    add(" 100 100\n");
    ++lines_;
  }
  std::size_t lines() const { return lines_; }

 private:
  void put(std::int64_t n) { used_ = std::to_chars(buffer_ + used_, buffer_ + sizeof buffer_, n).ptr - buffer_; }
  void add(const char* s) {
    const std::size_t n = std::strlen(s);
    std::memcpy(buffer_ + used_, s, n);
    used_ += n;
    if (s[n - 1] == '\n') {
      ++lines_;
      if (used_ > sizeof buffer_ - 256) flush();
    }
  }
  void hex(std::uint8_t b) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    buffer_[used_++] = kDigits[b >> 4];
    buffer_[used_++] = kDigits[b & 15];
  }
  void flush() {
    std::fwrite(buffer_, 1, used_, out_);
    used_ = 0;
  }
  std::FILE* out_;
  char buffer_[1 << 16];
  std::size_t used_ = 0;
  std::size_t lines_ = 0;
};

// The same day without the program: every tick looks up its steps in the
// sorted triggers, every edge of eight 100/100 blinks passes through a
// heap, and each step and edge is a line. Returns the lines written.
std::size_t bareDay(const std::vector<std::int64_t>& triggers, std::FILE* out) {
  BareLines lines(out);
  struct Entry {
    std::int64_t due;  // ms
    int output;
    std::uint64_t arming;
    bool operator>(const Entry& o) const { return due > o.due; }
  };
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> heap;
  std::uint64_t arming[8] = {};
  std::uint8_t outputs = 0;
  for (std::int64_t s = 0; s < kSeconds; ++s) {
    while (!heap.empty() && heap.top().due < s * 1000) {
      const Entry e = heap.top();
      heap.pop();
      if (e.arming != arming[e.output]) continue;  // re-armed since
      outputs ^= static_cast<std::uint8_t>(1u << e.output);
      lines.report(e.due * 1000, outputs);
      heap.push({e.due + 100, e.output, e.arming});
    }
    const auto [from, to] = std::equal_range(triggers.begin(), triggers.end(), s);
    for (auto t = from; t != to; ++t) {
      const int output = static_cast<int>(s % 8);
      lines.step(s * 1000000, s, output);
      outputs |= static_cast<std::uint8_t>(1u << output);
      lines.report(s * 1000000, outputs);
      heap.push({s * 1000 + 100, output, ++arming[output]});
    }
  }
  return lines.lines();
}

std::size_t countLines(const bench::fs::path& file) {
  const std::string text = bench::readFile(file);
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) bench::cannot("usage: timeline_speed BREVANT_CHECK");
  const int rounds = static_cast<int>(bench::seconds("LORIMET_BENCH_TIMELINE_ROUNDS", 11));
  bench::WorkDir work;
  const auto file = work / "busy-day.txt";
  bench::writeFile(file, busyDay());
  const brevant::LocaleForms locale = brevant::LocaleForms::fromLocaleName("C");
  const brevant::timeline::TimelineOptions day{true, brevant::platform::Ticks{0}, std::nullopt};
  std::vector<std::int64_t> triggers;
  for (int i = 0; i < kSeconds; ++i) triggers.push_back(i);
  const std::vector<std::string> command{argv[1], "--timeline", "--by-clock", file.string()};

  // Once into a file, to see that the command prints what the bare day does.
  {
    bench::Child check({command, {"LC_ALL=C"}, work.path(), work / "timeline.txt"});
    if (check.wait() != 0) bench::cannot("brevant-check --timeline failed on the busy day");
  }
  std::FILE* devNull = std::fopen("/dev/null", "w");
  if (devNull == nullptr) bench::cannot("/dev/null cannot be opened");
  const std::size_t commandLines = countLines(work / "timeline.txt");

  std::size_t reports = 0, steps = 0, bareLines = 0;
  std::vector<double> ours, limit, inProcess;
  for (int r = 0; r < rounds; ++r) {
    ours.push_back(millis([&] {
      bench::Child check({command, {"LC_ALL=C"}, work.path()});
      if (check.wait() != 0) bench::cannot("brevant-check --timeline failed on the busy day");
    }));
    limit.push_back(millis([&] {
      bareLines = bareDay(triggers, devNull);
      std::fflush(devNull);
    }));
    reports = steps = 0;
    inProcess.push_back(millis([&] {
      const auto result =
          brevant::timeline::playTimeline(file, locale, day, [&](const brevant::timeline::TimelineEvent& e) {
            reports += e.kind == brevant::timeline::TimelineEvent::Report;
            steps += e.kind == brevant::timeline::TimelineEvent::Step;
          });
      if (!result.load.table) bench::cannot("the busy day did not load: " + result.load.status.text);
    }));
  }
  std::fclose(devNull);
  if (steps != kSeconds) bench::cannot("the busy day fired " + std::to_string(steps) + " steps");
  if (bareLines == 0) bench::cannot("the bare day did nothing");
  std::fprintf(stderr, "busy day: %zu steps, %zu reports; the command printed %zu lines, the bare day %zu\n", steps,
               reports, commandLines, bareLines);
  bench::printRatioFigure("timeline of a busy day, brevant-check > /dev/null", bench::median(ours),
                          bench::median(limit), "ms", 0, 2.0);
  bench::printInfoFigure("  the same played in-process, counted", bench::fixed(bench::median(inProcess), 0) + " ms",
                         bench::fixed(bench::median(limit), 0) + " ms",
                         bench::fixed(bench::median(inProcess) / bench::median(limit), 2) + "x");
  return 0;
}
