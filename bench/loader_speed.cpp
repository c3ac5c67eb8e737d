// The loader on a 100,000-line sequence file beside a bare line split of
// the same file (read it whole, cut it at CR, LF and CR LF into views):
// the median of LORIMET_BENCH_LOADER_ROUNDS (21) rounds of each, taken in
// turns so that both see the same machine.

#include <cstring>

#include "bench_support.h"
#include "sequence/loader.h"

namespace {

constexpr int kLines = 100000;

// Every form a person writes: ON, OFF, BL, PU; H:MM, HH:MM:SS, a fraction,
// blanks and extra commas; CR LF line ends.
std::string sequenceText() {
  std::string text;
  text.reserve(kLines * 28);
  char line[64];
  for (int i = 0; i < kLines; ++i) {
    const int h = i % 24, m = i / 24 % 60, s = i / 1440 % 60, out = i % 8 + 1;
    switch (i % 5) {
      case 0: std::snprintf(line, sizeof line, "%02d:%02d:%02d, ON%d\r\n", h, m, s, out); break;
      case 1: std::snprintf(line, sizeof line, "%d:%02d:%02d,off%d\r\n", h, m, s, out); break;
      case 2: std::snprintf(line, sizeof line, "%d:%02d, BL%d, 500, 250\r\n", h, m, out); break;
      case 3: std::snprintf(line, sizeof line, "%02d:%02d:%02d.5,,, PU%d,%d\r\n", h, m, s, out, 100 + i % 900); break;
      default: std::snprintf(line, sizeof line, "%02d:%02d:%02d , Bl%d ,100 , 100\r\n", h, m, s, out); break;
    }
    text += line;
  }
  return text;
}

// The bare pass: the file read whole, then every line as a view.
std::size_t bareSplit(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) bench::cannot("cannot open " + path);
  std::string bytes;
  std::fseek(f, 0, SEEK_END);
  bytes.resize(static_cast<std::size_t>(std::ftell(f)));
  std::fseek(f, 0, SEEK_SET);
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  bytes.resize(got);
  std::vector<std::string_view> lines;
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p < end) {
    const char* q = p;
    while (q < end && *q != '\n' && *q != '\r') ++q;
    lines.emplace_back(p, static_cast<std::size_t>(q - p));
    if (q < end && *q == '\r' && q + 1 < end && q[1] == '\n') ++q;
    p = q + 1;
  }
  return lines.size();
}

template <typename F>
double millis(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main() {
  const int rounds = static_cast<int>(bench::seconds("LORIMET_BENCH_LOADER_ROUNDS", 21));
  bench::WorkDir work;
  const std::string path = (work / "100k.txt").string();
  bench::writeFile(path, sequenceText());
  const brevant::LocaleForms locale = brevant::LocaleForms::fromLocaleName("C");

  // Once each beforehand: the file in the page cache, the code paged in, and
  // a check that the file is what it should be.
  const brevant::LoadOutcome first = brevant::loadSequenceFile(path, locale);
  if (!first.table || first.table->size() != kLines)
    bench::cannot("the 100,000-line file did not load: " + first.status.text);
  if (bareSplit(path) != kLines) bench::cannot("the bare split did not find 100,000 lines");

  std::vector<double> loader, bare;
  std::size_t sink = 0;
  for (int r = 0; r < rounds; ++r) {
    loader.push_back(millis([&] { sink += brevant::loadSequenceFile(path, locale).table->size(); }));
    bare.push_back(millis([&] { sink += bareSplit(path); }));
  }
  if (sink != static_cast<std::size_t>(2 * rounds) * kLines) bench::cannot("a round lost lines");
  bench::printRatioFigure("loader, 100,000 lines (median)", bench::median(loader), bench::median(bare),
                          "ms", 2, 3.0);
  return 0;
}
