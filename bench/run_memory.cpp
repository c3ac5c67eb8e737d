// Resident memory of brevant-run idle by clock (poll 1000 ms, a file whose
// only step never fires), two seconds into its run, beside a C floor (libc
// and a sleep) and Qt Core alone (an application object and a timer);
// then, for information, where brevant-run's pages are, from its smaps:
// Qt Core and ICU, the C++ and C libraries, our own code, the heap, and
// the anonymous pages (thread stacks and malloc's per-thread arenas).
//
//   run_memory BREVANT_RUN IDLE_FLOOR QT_CORE_IDLE

#include <map>

#include "bench_support.h"

namespace {

using namespace std::chrono_literals;

bool waitForLine(const bench::fs::path& file, const std::string& text) {
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < end) {
    if (bench::readFile(file).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

long idleKiB(const std::vector<std::string>& argv) {
  bench::WorkDir work;
  bench::Child child({argv, bench::ourEnvironment(work.path(), "", 1000), work.path()});
  std::this_thread::sleep_for(2s);
  const long kib = bench::residentKiB(child.pid());
  if (kib < 0) bench::cannot(argv[0] + " ended early");
  return kib;
}

std::string groupOf(const std::string& name) {
  if (name.find("libQt6") != std::string::npos) return "Qt 6 libraries";
  if (name.find("libicu") != std::string::npos) return "ICU (Qt Core's)";
  if (name.find("libstdc++") != std::string::npos) return "libstdc++";
  if (name.find("brevant-run") != std::string::npos) return "brevant-run itself";
  if (name == "[heap]") return "heap";
  if (name.empty()) return "anonymous (stacks, arenas)";
  if (name.find("/usr/lib/locale") != std::string::npos) return "locale data";
  if (name[0] == '/') return "other libraries";
  return "other (" + name + ")";
}

std::map<std::string, long> residentByGroup(pid_t pid) {
  std::map<std::string, long> kib;
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
  std::string line, group;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < 17 && line.find(':') > 17) {
      // address perms offset dev inode [name]
      std::istringstream f(line);
      std::string addr, perms, offset, dev, inode, name;
      f >> addr >> perms >> offset >> dev >> inode;
      std::getline(f, name);
      name.erase(0, name.find_first_not_of(' '));
      group = groupOf(name);
    } else if (line.rfind("Rss:", 0) == 0) {
      kib[group] += std::stol(line.substr(4));
    }
  }
  return kib;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) bench::cannot("usage: run_memory BREVANT_RUN IDLE_FLOOR QT_CORE_IDLE");
  bench::WorkDir work;
  bench::writeFile(work / "never.txt", "12:00:00.5, ON1\n");
  bench::Child run({{argv[1], "--by-clock", (work / "never.txt").string()},
                    bench::ourEnvironment(work.path(), "", 1000),
                    work.path(),
                    work / "out.txt"});
  if (!waitForLine(work / "out.txt", "Running by Clock")) bench::cannot("brevant-run did not start its run");
  std::this_thread::sleep_for(2s);
  const long ours = bench::residentKiB(run.pid());
  const auto groups = residentByGroup(run.pid());
  const long floor = idleKiB({argv[2]});
  const long qtCore = idleKiB({argv[3]});
  if (ours < 0 || floor <= 0 || qtCore <= 0) bench::cannot("a resident size could not be read");
  const auto mib = [](long kib) { return bench::fixed(static_cast<double>(kib) / 1024.0, 1) + " MiB"; };
  const auto times = [](long a, long b) {
    return bench::fixed(static_cast<double>(a) / static_cast<double>(b), 2) + "x";
  };
  bench::printInfoFigure("resident memory, brevant-run idle", mib(ours), mib(floor), times(ours, floor));
  bench::printInfoFigure("  beside Qt Core alone", mib(ours), mib(qtCore), times(ours, qtCore));
  for (const auto& [group, kib] : groups)
    std::fprintf(stderr, "brevant-run resident: %-28s %6ld KiB\n", group.c_str(), kib);
  run.signal(SIGINT);
  run.waitFor(10s);
  return 0;
}
