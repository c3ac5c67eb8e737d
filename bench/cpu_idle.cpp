// CPU per second of idling, from the CPU time of every thread of the
// process (schedstat), over LORIMET_BENCH_IDLE_SECONDS (15 s) each:
//  - brevant-run by clock on a file whose only step never fires (its time
//    has a fraction of a second), polling at 1000 ms and at 100 ms into its
//    log file, with the board's inputs at rest (the figure) and with its
//    analog inputs moving at every poll (for information). Beside it, in
//    the same seconds, a floor that does the same wake-ups and reads: a
//    thread that sleeps to each wall-clock second, and one that sleeps to
//    each poll, looks at the control file, waits the board's 2 ms, reads
//    nine bytes and moves the log file's time on; wake-ups per second
//    (voluntary context switches) beside the CPU;
//  - the window with its Inputs page shown, polling at 1000 ms and 100 ms,
//    beside a minimal Qt window that waits the board's 2 ms, sets the same
//    nine values at the same period and writes them to a file when they
//    change, both on one X server of our own in the same seconds.
// Every program's folders, its log file's included, are the benchmark's.
//
//   cpu_idle BREVANT_RUN BREVANT MINIMAL_WINDOW

#include <time.h>

#include "bench_support.h"
#include "x_display.h"

namespace {

using namespace std::chrono_literals;

// Times the process's threads went to sleep so far (each one a wake-up):
// the voluntary context switches of every thread.
double processWakeUps(pid_t pid) {
  double total = 0;
  std::error_code ec;
  for (const auto& task : bench::fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "status");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::stod(line.substr(24));
  }
  return total;
}

struct Usage {
  double cpu;      // ms per second
  double wakeUps;  // per second
};

Usage usagePerSecond(pid_t pid, double seconds) {
  const double before = bench::processCpuNanos(pid), wakesBefore = processWakeUps(pid);
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double after = bench::processCpuNanos(pid), wakesAfter = processWakeUps(pid);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return {(after - before) / 1e6 / wall, (wakesAfter - wakesBefore) / wall};
}

double threadCpuMillis() {
  timespec c{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c);
  return static_cast<double>(c.tv_sec) * 1e3 + static_cast<double>(c.tv_nsec) / 1e6;
}

void sleepUntil(clockid_t clock, const timespec& at) {
  while (clock_nanosleep(clock, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

// The floor of a run by clock: CPU and wake-ups per second of its two
// threads. Per poll it does what a poll whose reading did not change must:
// the emulated board's control file looked at, the board's 2 ms, the read,
// and the log file's stat, time stamp and stat again.
Usage floorRun(int pollMs, double seconds, const bench::fs::path& work) {
  const bench::fs::path board = work / "report", control = work / "control", log = work / "floor-log.txt";
  bench::writeFile(log, "0;0;0;0;0;0\n");
  double secondsCpu = 0, pollCpu = 0;
  long wakeUps = 0;
  const auto t0 = std::chrono::steady_clock::now();
  const auto end = t0 + std::chrono::duration<double>(seconds);
  std::thread everySecond([&] {
    const double c0 = threadCpuMillis();
    timespec next{};
    clock_gettime(CLOCK_REALTIME, &next);
    while (std::chrono::steady_clock::now() < end) {
      next.tv_sec += 1;
      next.tv_nsec = 0;
      sleepUntil(CLOCK_REALTIME, next);
      ++wakeUps;
    }
    secondsCpu = threadCpuMillis() - c0;
  });
  std::thread everyPoll([&] {
    const double c0 = threadCpuMillis();
    const int fd = ::open(board.c_str(), O_RDONLY | O_CLOEXEC);
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    char report[9];
    long polls = 0;
    while (std::chrono::steady_clock::now() < end) {
      next.tv_nsec += pollMs * 1000000L;
      next.tv_sec += next.tv_nsec / 1000000000L;
      next.tv_nsec %= 1000000000L;
      sleepUntil(CLOCK_MONOTONIC, next);
      struct stat st {};
      ::stat(control.c_str(), &st);
      const timespec interval{0, 2000000};
      nanosleep(&interval, nullptr);
      if (::pread(fd, report, sizeof report, 0) < 0) break;
      ::stat(log.c_str(), &st);
      ::utimensat(AT_FDCWD, log.c_str(), nullptr, 0);
      ::stat(log.c_str(), &st);
      ++polls;
    }
    ::close(fd);
    pollCpu = threadCpuMillis() - c0;
    wakeUps += 2 * polls;  // the deadline and the board's wait
  });
  everySecond.join();
  everyPoll.join();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return {(secondsCpu + pollCpu) / wall, static_cast<double>(wakeUps) / wall};
}

bool waitForLine(const bench::fs::path& file, const std::string& text, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (bench::readFile(file).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

struct Pair {
  Usage ours, floor;
};

// A run by clock and its floor, in the same seconds.
Pair byClockRun(const std::string& program, int pollMs, bool atRest, double seconds) {
  bench::WorkDir work;
  bench::writeFile(work / "never.txt", "12:00:00.5, ON1\n");
  bench::writeFile(work / "control", atRest ? "inputs 0 0 0 0 0\n" : "");
  bench::writeFile(work / "report", std::string(9, '\0'));
  bench::Child run({{program, "--by-clock", (work / "never.txt").string()},
                    bench::ourEnvironment(work.path(), "", pollMs, (work / "control").string()),
                    work.path(),
                    work / "out.txt"});
  if (!waitForLine(work / "out.txt", "Running by Clock", 10s)) bench::cannot("brevant-run did not start its run");
  std::this_thread::sleep_for(1s);
  Pair p{};
  std::thread floor([&] { p.floor = floorRun(pollMs, seconds, work.path()); });
  p.ours = usagePerSecond(run.pid(), seconds);
  floor.join();
  run.signal(SIGINT);
  if (!run.waitFor(10s)) bench::cannot("brevant-run did not stop on SIGINT");
  return p;
}

// A window started on `x` with its folders in `work`, shown and painted;
// `inputsPage` clicks the window's "Inputs" tab after the first paint.
std::unique_ptr<bench::Child> shownWindow(const bench::XServer& x, const bench::WorkDir& work,
                                          const std::vector<std::string>& argv, int pollMs, bool inputsPage) {
  auto env = bench::ourEnvironment(work.path(), "", pollMs);
  env.push_back(x.env());
  env.push_back("QT_QPA_PLATFORM=xcb");
  bench::MapWatcher watcher(x);
  auto child = std::make_unique<bench::Child>(bench::Spawn{argv, env, work.path()});
  if (!watcher.waitForFirstPaint(20s)) bench::cannot(argv[0] + ": no window painted within 20 s");
  if (inputsPage) {
    // The second tab of the page control, a little right of the first.
    bench::Child click(
        {{"/usr/bin/xdotool", "mousemove", "--window", std::to_string(watcher.window()), "100", "18", "click", "1"},
         {x.env()},
         work.path()});
    if (click.wait() != 0) bench::cannot("xdotool could not click the Inputs tab");
  }
  return child;
}

// The window on its Inputs page and the minimal window, idle side by side
// (the minimal one to the right), measured in the same seconds as the run
// by clock and its floor are: a change in the machine's load meets both.
Pair idleWindows(const bench::XServer& x, const std::string& window, const std::string& minimal, int pollMs,
                 double seconds) {
  bench::WorkDir ourWork, floorWork;
  const auto ours = shownWindow(x, ourWork, {window}, pollMs, true);
  const auto floor = shownWindow(
      x, floorWork, {minimal, "-geometry", "+600+0", "--poll", std::to_string(pollMs), "--log", "CARD0-INS.txt"},
      pollMs, false);
  std::this_thread::sleep_for(2s);
  Pair p{};
  std::thread floorSide([&] { p.floor = usagePerSecond(floor->pid(), seconds); });
  p.ours = usagePerSecond(ours->pid(), seconds);
  floorSide.join();
  if (!ours->alive() || !floor->alive()) bench::cannot("a window ended while idle");
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) bench::cannot("usage: cpu_idle BREVANT_RUN BREVANT MINIMAL_WINDOW");
  const double seconds = bench::seconds("LORIMET_BENCH_IDLE_SECONDS", 15);

  for (const int poll : {1000, 100}) {
    const std::string name = "CPU, run by clock, poll " + std::to_string(poll) + " ms";
    const Pair rest = byClockRun(argv[1], poll, true, seconds);
    bench::printRatioFigure(name, rest.ours.cpu, rest.floor.cpu, "ms/s", 3, 1.2);
    bench::printInfoFigure(
        "  wake-ups per second", bench::fixed(rest.ours.wakeUps, 1) + " /s",
        bench::fixed(rest.floor.wakeUps, 1) + " /s",
        bench::fixed(rest.floor.wakeUps > 0 ? rest.ours.wakeUps / rest.floor.wakeUps : INFINITY, 2) + "x");
    const Pair moving = byClockRun(argv[1], poll, false, seconds);
    bench::printInfoFigure("  the same, analog inputs moving", bench::fixed(moving.ours.cpu, 3) + " ms/s",
                           bench::fixed(moving.floor.cpu, 3) + " ms/s",
                           bench::fixed(moving.floor.cpu > 0 ? moving.ours.cpu / moving.floor.cpu : INFINITY, 2) + "x");
  }

  bench::XServer x;
  for (const int poll : {1000, 100}) {
    const Pair p = idleWindows(x, argv[2], argv[3], poll, seconds);
    bench::printRatioFigure("CPU, idle window, Inputs page, poll " + std::to_string(poll), p.ours.cpu, p.floor.cpu,
                            "ms/s", 3, 1.2);
  }
  return 0;
}
