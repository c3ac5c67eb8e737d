// Start-up to the window's first finished paint, and resident memory, of
// brevant on the emulated board beside a minimal Qt window, on an X server
// of our own: from the start of the process to the end of the first
// drawing into its window (what a user first sees whole), then the
// resident set one second later. LORIMET_BENCH_STARTUP_ROUNDS (21) starts
// of each, in turns, after one start of each to warm the caches; median
// and p90 of both. Each start also writes its start-up trace (the marks of
// src/app/startup_trace.h), which gives where the milliseconds before the
// map and to the paint go. Then the same rounds again with both sides on
// one D-Bus session bus of their own (dbus-daemon --session), as on a
// desktop: without one, Qt's look-up of a notification host makes libdbus
// try to start a bus first. LORIMET_BENCH_STARTUP_BUS=off leaves that out.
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

Start startOnce(const bench::XServer& x, const bench::WorkDir& work, const std::string& program,
                const std::string& bus) {
  const auto traceFile = work / "startup-trace";
  std::error_code ec;
  bench::fs::remove(traceFile, ec);
  auto env = bench::ourEnvironment(work.path(), "", 1000);
  env.push_back(x.env());
  if (!bus.empty()) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus);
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

// A session bus of our own, for both sides alike; its address.
class SessionBus {
 public:
  explicit SessionBus(const bench::WorkDir& work)
      : addressFile_(work / "bus-address"),
        daemon_(
            {{"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"}, {}, work.path(), addressFile_}) {
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (address_.empty() && Clock::now() < end && daemon_.alive()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const std::string text = bench::readFile(addressFile_);
      if (text.find('\n') != std::string::npos) address_ = text.substr(0, text.find('\n'));
    }
    if (address_.empty()) bench::cannot("dbus-daemon --session gave no address (is dbus-daemon installed?)");
  }
  ~SessionBus() {
    // TERM, so it removes its socket.
    daemon_.signal(SIGTERM);
    daemon_.wait();
  }
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;
  const std::string& address() const { return address_; }

 private:
  bench::fs::path addressFile_;
  bench::Child daemon_;
  std::string address_;
};

// Starts of each in turns, after one of each to warm the caches.
void measure(const bench::XServer& x, const bench::WorkDir& work, const char* oursProgram, const char* bareProgram,
             int rounds, const std::string& bus, Series& ours, Series& bare) {
  startOnce(x, work, oursProgram, bus);
  startOnce(x, work, bareProgram, bus);
  for (int r = 0; r < rounds; ++r) {
    ours.add(startOnce(x, work, oursProgram, bus));
    bare.add(startOnce(x, work, bareProgram, bus));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) bench::cannot("usage: startup_memory BREVANT MINIMAL_WINDOW");
  const int rounds = static_cast<int>(bench::seconds("LORIMET_BENCH_STARTUP_ROUNDS", 21));
  const char* busSetting = std::getenv("LORIMET_BENCH_STARTUP_BUS");
  const bool withBus = busSetting == nullptr || std::string(busSetting) != "off";
  bench::WorkDir work;
  bench::XServer x;

  // The caller's environment, as before: here, no session bus.
  Series ours, bare;
  measure(x, work, argv[1], argv[2], rounds, "", ours, bare);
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
  if (!withBus) return 0;

  const SessionBus bus(work);
  Series oursOnBus, bareOnBus;
  measure(x, work, argv[1], argv[2], rounds, bus.address(), oursOnBus, bareOnBus);
  bench::printRatioFigure("on a session bus: first paint (median of " + n + ")", bench::median(oursOnBus.paint),
                          bench::median(bareOnBus.paint), "ms", 1, 1.2);
  bench::printRatioFigure("on a session bus: first paint (p90 of " + n + ")", bench::percentile(oursOnBus.paint, 90),
                          bench::percentile(bareOnBus.paint, 90), "ms", 1, 1.2);
  for (const char* name : {"application", "controls built", "window built", "painted"}) {
    const auto o = oursOnBus.marks.find(name);
    const auto b = bareOnBus.marks.find(name);
    info(std::string("  on the bus, trace: ") + name + " (median)",
         o == oursOnBus.marks.end() ? NAN : bench::median(o->second),
         b == bareOnBus.marks.end() ? NAN : bench::median(b->second));
  }
  return 0;
}
