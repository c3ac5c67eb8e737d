// Start-up to the window's first finished paint, and resident memory, of
// brevant on the emulated board beside a minimal Qt window, on an X server
// of our own: from the start of the process to the end of the first
// drawing into its window (what a user first sees whole), then the
// resident set one second later. LORIMET_BENCH_STARTUP_ROUNDS (21) starts
// of each, in turns, after one start of each to warm the caches; median
// and p90 of both. Each start also writes its start-up trace (the marks of
// src/app/startup_trace.h), which gives where the milliseconds before the
// map and to the paint go.
//
//   startup_memory BREVANT MINIMAL_WINDOW

#include <map>

#include "bench_support.h"
#include "x_display.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisSince(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Start {
  double mapMs = 0;
  double paintMs = 0;
  double residentMiB = 0;
  std::vector<std::pair<std::string, double>> marks;  // in order, ms since fork
};

std::vector<std::pair<std::string, double>> readMarks(const bench::fs::path& file, Clock::time_point started) {
  std::vector<std::pair<std::string, double>> marks;
  std::ifstream in(file);
  long long ns = 0;
  std::string name;
  while (in >> ns && std::getline(in >> std::ws, name))
    marks.emplace_back(name, millisSince(started, Clock::time_point(std::chrono::nanoseconds(ns))));
  return marks;
}

Start startOnce(const bench::XServer& x, const bench::WorkDir& work, const std::string& program) {
  const auto traceFile = work / "startup-trace";
  std::error_code ec;
  bench::fs::remove(traceFile, ec);
  auto env = bench::ourEnvironment(work.path(), "", 1000);
  env.push_back(x.env());
  env.push_back("QT_QPA_PLATFORM=xcb");
  env.push_back("BREVANT_STARTUP_TRACE=" + traceFile.string());
  bench::MapWatcher watcher(x);
  bench::Child child({{program}, env, work.path()});
  const auto shown = watcher.waitForFirstPaint(std::chrono::seconds(20));
  if (!shown) bench::cannot(program + ": no window painted within 20 s");
  const auto mapped = watcher.waitForMap(std::chrono::seconds(0));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long kib = bench::residentKiB(child.pid());
  if (kib < 0) bench::cannot(program + " ended early");
  child.signal(SIGKILL);
  child.wait();
  Start s;
  s.mapMs = millisSince(child.started(), *mapped);
  s.paintMs = millisSince(child.started(), *shown);
  s.residentMiB = static_cast<double>(kib) / 1024.0;
  s.marks = readMarks(traceFile, child.started());
  return s;
}

struct Series {
  std::vector<double> map, paint, mib;
  std::vector<std::string> order;  // the marks in the order they came
  std::map<std::string, std::vector<double>> marks;
  void add(const Start& s) {
    map.push_back(s.mapMs);
    paint.push_back(s.paintMs);
    mib.push_back(s.residentMiB);
    for (const auto& [name, ms] : s.marks) {
      if (marks.find(name) == marks.end()) order.push_back(name);
      marks[name].push_back(ms);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) bench::cannot("usage: startup_memory BREVANT MINIMAL_WINDOW");
  const int rounds = static_cast<int>(bench::seconds("LORIMET_BENCH_STARTUP_ROUNDS", 21));
  bench::WorkDir work;
  bench::XServer x;

  startOnce(x, work, argv[1]);
  startOnce(x, work, argv[2]);
  Series ours, bare;
  for (int r = 0; r < rounds; ++r) {
    ours.add(startOnce(x, work, argv[1]));
    bare.add(startOnce(x, work, argv[2]));
  }
  const std::string n = std::to_string(rounds);
  bench::printRatioFigure("start-up to first paint (median of " + n + ")", bench::median(ours.paint),
                          bench::median(bare.paint), "ms", 1, 1.2);
  bench::printRatioFigure("start-up to first paint (p90 of " + n + ")", bench::percentile(ours.paint, 90),
                          bench::percentile(bare.paint, 90), "ms", 1, 1.2);
  const auto info = [](const std::string& name, double a, double b) {
    bench::printInfoFigure(name, bench::fixed(a, 1) + " ms", std::isnan(b) ? "-" : bench::fixed(b, 1) + " ms",
                           std::isnan(b) ? "-" : bench::fixed(a / b, 2) + "x");
  };
  info("  the map (median)", bench::median(ours.map), bench::median(bare.map));
  info("  the map (p90)", bench::percentile(ours.map, 90), bench::percentile(bare.map, 90));
  // Where the time goes: each mark of the trace since the fork, beside the
  // minimal window's mark of the same name (main, application, window
  // built, shown, painting, painted).
  for (const auto& name : ours.order) {
    const auto b = bare.marks.find(name);
    info("  trace: " + name + " (median)", bench::median(ours.marks[name]),
         b == bare.marks.end() ? NAN : bench::median(b->second));
  }
  bench::printRatioFigure("resident memory, window shown (median)", bench::median(ours.mib), bench::median(bare.mib),
                          "MiB", 1, 1.2);
  return 0;
}
