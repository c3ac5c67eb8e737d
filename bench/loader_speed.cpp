// The loader beside a minimal parser of the same format, on files of
// 100,000 and 1,000,000 lines of every form people write. The minimal
// parser (here, below) reads the file whole, cuts it into lines and parses
// each line by hand into the same five arrays, for the forms the file
// holds only (no dates, no AM/PM, no other encodings, no errors to
// report); its table is checked against the loader's on the same file.
// The median of LORIMET_BENCH_LOADER_ROUNDS (21) rounds of each, taken in
// turns so that both see the same machine.

#include <algorithm>
#include <cstring>

#include <optional>
#include "bench_support.h"

#include "sequence/action.h"
#include "sequence/loader.h"
#include "sequence/step_table.h"

namespace {

// Every form a person writes: ON, OFF, BL, PU; H:MM, HH:MM:SS, a fraction,
// blanks and extra commas; CR LF line ends.
std::string sequenceText(int kLines) {
  std::string text;
  text.reserve(static_cast<std::size_t>(kLines) * 28);
  char line[64];
  for (int i = 0; i < kLines; ++i) {
    const int h = i % 24, m = i / 24 % 60, s = i / 1440 % 60, out = i % 8 + 1;
    switch (i % 5) {
      case 0:
        std::snprintf(line, sizeof line, "%02d:%02d:%02d, ON%d\r\n", h, m, s, out);
        break;
      case 1:
        std::snprintf(line, sizeof line, "%d:%02d:%02d,off%d\r\n", h, m, s, out);
        break;
      case 2:
        std::snprintf(line, sizeof line, "%d:%02d, BL%d, 500, 250\r\n", h, m, out);
        break;
      case 3:
        std::snprintf(line, sizeof line, "%02d:%02d:%02d.5,,, PU%d,%d\r\n", h, m, s, out, 100 + i % 900);
        break;
      default:
        std::snprintf(line, sizeof line, "%02d:%02d:%02d , Bl%d ,100 , 100\r\n", h, m, s, out);
        break;
    }
    text += line;
  }
  return text;
}

std::string readAll(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) bench::cannot("cannot open " + path);
  std::string bytes;
  std::fseek(f, 0, SEEK_END);
  bytes.resize(static_cast<std::size_t>(std::ftell(f)));
  std::fseek(f, 0, SEEK_SET);
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  bytes.resize(got);
  return bytes;
}

// The floor: what any parser of this format must do, and no more.
struct MinimalParser {
  const char* p;
  const char* end;

  static bool blank(char c) { return c == ' ' || c == '\t'; }
  static bool digit(char c) { return c >= '0' && c <= '9'; }
  void blanks() {
    while (p < end && blank(*p)) ++p;
  }
  bool number(int minDigits, int maxDigits, int& value) {
    int n = 0;
    value = 0;
    for (; p < end && digit(*p); ++p, ++n) value = value * 10 + (*p - '0');
    return n >= minDigits && n <= maxDigits;
  }
  bool take(char c) {
    if (p == end || *p != c) return false;
    ++p;
    return true;
  }
  bool time(int& ms) {
    blanks();
    int v;
    if (!number(1, 5, v)) return false;
    ms = v < 100 ? 100 : v;
    blanks();
    return true;
  }
};

bool parseTime(const char* p, const char* end, brevant::platform::Ticks& t) {
  MinimalParser m{p, end};
  m.blanks();
  int h, mi, sec = 0;
  long long fraction = 0;
  if (!m.number(1, 2, h) || !m.take(':') || !m.number(1, 2, mi)) return false;
  if (m.take(':')) {
    if (!m.number(1, 2, sec)) return false;
    if (m.take('.')) {
      long long scale = 1000000;
      if (m.p == m.end || !MinimalParser::digit(*m.p)) return false;
      for (; m.p < m.end && MinimalParser::digit(*m.p); ++m.p, scale /= 10) fraction += (*m.p - '0') * scale;
    }
  }
  m.blanks();
  if (m.p != m.end || h > 23 || mi > 59 || sec > 59) return false;
  t = brevant::platform::Ticks((h * 3600LL + mi * 60 + sec) * 10000000LL + fraction);
  return true;
}

bool parseAction(const char* p, const char* end, brevant::Action& a) {
  MinimalParser m{p, end};
  m.blanks();
  while (m.take(',')) m.blanks();
  while (m.end > m.p && MinimalParser::blank(m.end[-1])) --m.end;
  const auto upper = [&](std::size_t k) { return m.p + k < m.end ? static_cast<char>(*(m.p + k) & ~0x20) : '\0'; };
  const auto output = [&](std::size_t k) {
    m.p += k;
    if (m.p == m.end || *m.p < '1' || *m.p > '8') return false;
    a.bitNr = *m.p++ - '0';
    return true;
  };
  a = {};
  if (upper(0) == 'O' && upper(1) == 'N') {
    a.funct = brevant::kOn;
    return output(2) && m.p == m.end;
  }
  if (upper(0) == 'O' && upper(1) == 'F' && upper(2) == 'F') {
    a.funct = brevant::kOff;
    return output(3) && m.p == m.end;
  }
  if (upper(0) == 'B' && upper(1) == 'L') {
    a.funct = brevant::kBlink;
    if (!output(2)) return false;
    m.blanks();
    if (!m.take(',') || !m.time(a.timer1) || !m.take(',') || !m.time(a.timer2)) return false;
    return m.p == m.end;
  }
  if (upper(0) == 'P' && upper(1) == 'U') {
    a.funct = brevant::kPulse;
    if (!output(2)) return false;
    m.blanks();
    return m.take(',') && m.time(a.timer1) && m.p == m.end;
  }
  return false;
}

// Nullopt at the first line it cannot read (the file has none).
std::optional<brevant::StepTable> minimalLoad(const std::string& path) {
  const std::string bytes = readAll(path);
  brevant::StepTable table;
  table.reserve(static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p < end) {
    const char* q = p;
    while (q < end && *q != '\n' && *q != '\r') ++q;
    if (q != p) {
      const char* comma = static_cast<const char*>(std::memchr(p, ',', static_cast<std::size_t>(q - p)));
      brevant::platform::Ticks t;
      brevant::Action a;
      if (comma == nullptr || !parseTime(p, comma, t) || !parseAction(comma + 1, q, a)) return std::nullopt;
      table.append(t, a);
    }
    if (q < end && *q == '\r' && q + 1 < end && q[1] == '\n') ++q;
    p = q + 1;
  }
  return table;
}

bool sameTable(const brevant::StepTable& a, const brevant::StepTable& b) {
  return a._triggers == b._triggers && a._bitNrs == b._bitNrs && a._functs == b._functs && a._timers1 == b._timers1 &&
         a._timers2 == b._timers2;
}

template <typename F>
double millis(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

// One size: the loader and the minimal parser in turns.
void measure(const bench::WorkDir& work, int lines, int rounds, const brevant::LocaleForms& locale) {
  const std::string path = (work / (std::to_string(lines) + ".txt")).string();
  bench::writeFile(path, sequenceText(lines));

  // Once each beforehand: the file in the page cache, the code paged in, and
  // a check that both read the file alike.
  const brevant::LoadOutcome first = brevant::loadSequenceFile(path, locale);
  if (!first.table || first.table->size() != static_cast<std::size_t>(lines))
    bench::cannot("the " + std::to_string(lines) + "-line file did not load: " + first.status.text);
  const auto floor = minimalLoad(path);
  if (!floor || !sameTable(*floor, *first.table)) bench::cannot("the minimal parser's table differs from the loader's");

  std::vector<double> loader, bare;
  std::size_t sink = 0;
  for (int r = 0; r < rounds; ++r) {
    loader.push_back(millis([&] { sink += brevant::loadSequenceFile(path, locale).table->size(); }));
    bare.push_back(millis([&] { sink += minimalLoad(path)->size(); }));
  }
  if (sink != static_cast<std::size_t>(2 * rounds) * static_cast<std::size_t>(lines))
    bench::cannot("a round lost lines");
  char name[64];
  std::snprintf(name, sizeof name, "loader, %s lines (median)", lines == 100000 ? "100,000" : "1,000,000");
  bench::printRatioFigure(name, bench::median(loader), bench::median(bare), "ms", 2, 1.5);
}

int main() {
  const int rounds = static_cast<int>(bench::seconds("LORIMET_BENCH_LOADER_ROUNDS", 21));
  bench::WorkDir work;
  const brevant::LocaleForms locale = brevant::LocaleForms::fromLocaleName("C");
  measure(work, 100000, rounds, locale);
  measure(work, 1000000, std::max(rounds / 3, 1), locale);
  return 0;
}
