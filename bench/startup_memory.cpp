// Start-up to the window's first finished paint, and resident memory, of
// brevant on the emulated board beside a minimal Qt window, on an X server
// of our own: from the start of the process to the end of the first
// drawing into its window (what a user first sees whole), then the
// resident set one second later. The median of LORIMET_BENCH_STARTUP_ROUNDS
// (11) starts of each, in turns, after one start of each to warm the
// caches.
//
//   startup_memory BREVANT MINIMAL_WINDOW

#include "bench_support.h"
#include "x_display.h"

namespace {

struct Start {
  double millis;
  double residentMiB;
};

Start startOnce(const bench::XServer& x, const bench::WorkDir& work, const std::string& program) {
  auto env = bench::ourEnvironment(work.path(), "", 1000);
  env.push_back(x.env());
  env.push_back("QT_QPA_PLATFORM=xcb");
  bench::MapWatcher watcher(x);
  bench::Child child({{program}, env, work.path()});
  const auto shown = watcher.waitForFirstPaint(std::chrono::seconds(20));
  if (!shown) bench::cannot(program + ": no window painted within 20 s");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long kib = bench::residentKiB(child.pid());
  if (kib < 0) bench::cannot(program + " ended early");
  child.signal(SIGKILL);
  child.wait();
  return {std::chrono::duration<double, std::milli>(*shown - child.started()).count(),
          static_cast<double>(kib) / 1024.0};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) bench::cannot("usage: startup_memory BREVANT MINIMAL_WINDOW");
  const int rounds = static_cast<int>(bench::seconds("LORIMET_BENCH_STARTUP_ROUNDS", 11));
  bench::WorkDir work;
  bench::XServer x;

  startOnce(x, work, argv[1]);
  startOnce(x, work, argv[2]);
  std::vector<double> oursMs, oursMiB, bareMs, bareMiB;
  for (int r = 0; r < rounds; ++r) {
    const Start ours = startOnce(x, work, argv[1]);
    const Start bare = startOnce(x, work, argv[2]);
    oursMs.push_back(ours.millis);
    oursMiB.push_back(ours.residentMiB);
    bareMs.push_back(bare.millis);
    bareMiB.push_back(bare.residentMiB);
  }
  bench::printRatioFigure("start-up to first paint (median)", bench::median(oursMs), bench::median(bareMs), "ms", 1,
                          1.2);
  bench::printRatioFigure("resident memory, window shown (median)", bench::median(oursMiB), bench::median(bareMiB),
                          "MiB", 1, 1.2);
  return 0;
}
