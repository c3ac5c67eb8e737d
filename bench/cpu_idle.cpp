// CPU per second of idling, over LORIMET_BENCH_IDLE_SECONDS (15 s) each,
// from the CPU time of every thread of the process (schedstat):
//  - brevant-run by clock on a file whose only step never fires (its time
//    has a fraction of a second), polling the inputs at its default 1000 ms
//    into a log file in its home folder, beside a bare thread that sleeps to
//    each wall-clock second with clock_nanosleep: the target is absolute;
//  - the window, polling the inputs at 1000 ms and at 100 ms (settings
//    file), beside a minimal Qt window that sets nine labels and writes the
//    nine numbers to a file at the same period, on an X server of our own.
//    The log folder is the working folder, as when both are the home folder.
//
//   cpu_idle BREVANT_RUN BREVANT MINIMAL_WINDOW

#include <time.h>

#include "bench_support.h"
#include "x_display.h"

namespace {

using namespace std::chrono_literals;

double millisPerSecond(pid_t pid, double seconds) {
  const double before = bench::processCpuNanos(pid);
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double after = bench::processCpuNanos(pid);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return (after - before) / 1e6 / wall;
}

// A thread that wakes at every wall-clock second and does nothing else.
double bareSecondSleeper(double seconds) {
  double cpu = 0;
  std::thread t([&] {
    timespec c0{}, c1{}, next{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
    clock_gettime(CLOCK_REALTIME, &next);
    for (int i = 0; i < static_cast<int>(seconds); ++i) {
      next.tv_sec += 1;
      next.tv_nsec = 0;
      while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &next, nullptr) == EINTR) {
      }
    }
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
    cpu = static_cast<double>(c1.tv_sec - c0.tv_sec) * 1e3 + static_cast<double>(c1.tv_nsec - c0.tv_nsec) / 1e6;
  });
  t.join();
  return cpu / seconds;
}

bool waitForLine(const bench::fs::path& file, const std::string& text, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (bench::readFile(file).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

double byClockRun(const std::string& program, double seconds) {
  bench::WorkDir work;
  bench::writeFile(work / "never.txt", "12:00:00.5, ON1\n");
  bench::Child run({{program, "--by-clock", (work / "never.txt").string()},
                    {"BREVANT_EMULATED_CARDS=0", "BREVANT_EMULATED_TRACE=", "BREVANT_EMULATED_CONTROL=",
                     "HOME=" + work.path().string(), "XDG_RUNTIME_DIR=" + (work / "run").string()},
                    work.path(),
                    work / "out.txt"});
  if (!waitForLine(work / "out.txt", "Running by Clock", 10s)) bench::cannot("brevant-run did not start its run");
  std::this_thread::sleep_for(1s);
  const double ms = millisPerSecond(run.pid(), seconds);
  run.signal(SIGINT);
  if (!run.waitFor(10s)) bench::cannot("brevant-run did not stop on SIGINT");
  return ms;
}

// The window's or the minimal window's CPU while idle, `settle` after its map.
double idleWindow(const bench::XServer& x, const std::vector<std::string>& argv, int pollMs, double seconds) {
  bench::WorkDir work;
  bench::writeFile(work / "lorimet.ini", std::to_string(pollMs) + "\r\n" + work.path().string() + "\r\n");
  bench::MapWatcher watcher(x);
  bench::Child child({argv,
                      {x.env(), "QT_QPA_PLATFORM=xcb", "BREVANT_EMULATED_CARDS=0", "BREVANT_EMULATED_TRACE=",
                       "BREVANT_EMULATED_CONTROL=", "HOME=" + work.path().string(),
                       "XDG_RUNTIME_DIR=" + (work / "run").string()},
                      work.path()});
  if (!watcher.waitForMap(20s)) bench::cannot(argv[0] + ": no window within 20 s");
  std::this_thread::sleep_for(2s);
  const double ms = millisPerSecond(child.pid(), seconds);
  if (!child.alive()) bench::cannot(argv[0] + " ended while idle");
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) bench::cannot("usage: cpu_idle BREVANT_RUN BREVANT MINIMAL_WINDOW");
  const double seconds = bench::seconds("LORIMET_BENCH_IDLE_SECONDS", 15);

  double bare = 0;
  std::thread sleeper([&] { bare = bareSecondSleeper(seconds + 2); });
  const double run = byClockRun(argv[1], seconds);
  sleeper.join();
  bench::printFigure("CPU, run by clock, no step fires, poll 1 s", bench::fixed(run, 3) + " ms/s",
                     bench::fixed(bare, 3) + " ms/s", bench::fixed(bare > 0 ? run / bare : INFINITY, 1) + "x",
                     "at most 2 ms/s", run <= 2.0);

  bench::XServer x;
  for (const int poll : {1000, 100}) {
    const double ours = idleWindow(x, {argv[2]}, poll, seconds);
    const double floor =
        idleWindow(x, {argv[3], "--poll", std::to_string(poll), "--log", "CARD0-INS.txt"}, poll, seconds);
    bench::printRatioFigure("CPU, idle window polling at " + std::to_string(poll) + " ms", ours, floor, "ms/s", 3,
                            2.0);
  }
  return 0;
}
