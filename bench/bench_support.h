#pragma once
// What the benchmarks share: a private working folder, child processes
// with their own environment, CPU time read from /proc, percentiles, and
// the table line each figure prints.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace bench {

namespace fs = std::filesystem;

// A fresh folder that goes away with the object; also the runtime folder of
// the programs started from it, so their instance lock is ours alone.
class WorkDir {
 public:
  WorkDir() {
    std::string tmpl = (fs::temp_directory_path() / "lorimet-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
    fs::create_directory(path_ / "run");
    fs::permissions(path_ / "run", fs::perms::owner_all);
  }
  ~WorkDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

inline void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

inline std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A child process: argv, extra environment (NAME=value), working folder,
// stdout and stderr to files (or /dev/null).
struct Spawn {
  std::vector<std::string> argv;
  std::vector<std::string> env;
  fs::path cwd;
  fs::path out = "/dev/null";
  fs::path err = "/dev/null";
};

class Child {
 public:
  explicit Child(const Spawn& s) {
    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string v = *e;
      const auto name = v.substr(0, v.find('=') + 1);
      const bool replaced =
          std::any_of(s.env.begin(), s.env.end(), [&](const std::string& x) { return x.rfind(name, 0) == 0; });
      if (!replaced) envStrings.push_back(v);
    }
    envStrings.insert(envStrings.end(), s.env.begin(), s.env.end());
    // The program's path holds from the child's own folder too.
    const std::string program = fs::absolute(s.argv.at(0)).string();
    std::vector<char*> argv, envp;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (std::size_t i = 1; i < s.argv.size(); ++i) argv.push_back(const_cast<char*>(s.argv[i].c_str()));
    argv.push_back(nullptr);
    for (const auto& e : envStrings) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    // fork + exec rather than posix_spawn: the child needs its own folder.
    started_ = std::chrono::steady_clock::now();
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      if (!s.cwd.empty() && ::chdir(s.cwd.c_str()) != 0) ::_exit(126);
      const int o = ::open(s.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int e = ::open(s.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int in = ::open("/dev/null", O_RDONLY);
      if (o < 0 || e < 0 || in < 0) ::_exit(126);
      ::dup2(in, 0);
      ::dup2(o, 1);
      ::dup2(e, 2);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
  }
  ~Child() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      wait();
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  std::chrono::steady_clock::time_point started() const { return started_; }
  void signal(int sig) const { ::kill(pid_, sig); }
  bool alive() {
    if (reaped_) return false;
    int status = 0;
    rusage ru{};
    const pid_t r = ::wait4(pid_, &status, WNOHANG, &ru);
    if (r == pid_) {
      reap(status, ru);
      return false;
    }
    return true;
  }
  // Exit code, or 128 + signal.
  int wait() {
    if (!reaped_) {
      int status = 0;
      rusage ru{};
      while (::wait4(pid_, &status, 0, &ru) < 0 && errno == EINTR) {
      }
      reap(status, ru);
    }
    return code_;
  }
  // Waits at most `limit`; false when it is still running.
  bool waitFor(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (alive()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // CPU seconds of the whole life, user + system; after wait().
  double cpuSeconds() const { return cpu_; }

 private:
  void reap(int status, const rusage& ru) {
    reaped_ = true;
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    cpu_ = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  }

  pid_t pid_ = -1;
  bool reaped_ = false;
  int code_ = -1;
  double cpu_ = 0;
  std::chrono::steady_clock::time_point started_;
};

// CPU time (ns) of every thread of a running process so far, to the
// nanosecond: the first field of each thread's schedstat.
inline double processCpuNanos(pid_t pid) {
  double total = 0;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "schedstat");
    double ns = 0;
    if (in >> ns) total += ns;
  }
  return total;
}

// Our own threads' CPU time (ns), the same way.
inline double selfCpuNanos() { return processCpuNanos(::getpid()); }

// Resident memory in KiB (VmRSS), or -1.
inline long residentKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Nearest-rank percentile of values (copied, sorted).
inline double percentile(std::vector<double> v, double p) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(v.size())));
  return v[std::clamp<std::size_t>(rank, 1, v.size()) - 1];
}

inline double median(std::vector<double> v) { return percentile(std::move(v), 50); }

inline std::string fixed(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

// One line of the table: name, ours, limit, ratio, target, verdict.
inline void printFigure(const std::string& name, const std::string& ours, const std::string& limit,
                        const std::string& ratio, const std::string& target, bool meets) {
  std::printf("%-44s %14s %14s %8s %-22s %s\n", name.c_str(), ours.c_str(), limit.c_str(), ratio.c_str(),
              target.c_str(), meets ? "meets" : "misses");
  std::fflush(stdout);
}

// A figure judged by its ratio to the limit: at most maxRatio times.
inline void printRatioFigure(const std::string& name, double ours, double limit, const std::string& unit, int digits,
                             double maxRatio) {
  const double ratio = limit > 0 ? ours / limit : INFINITY;
  printFigure(name, fixed(ours, digits) + " " + unit, fixed(limit, digits) + " " + unit, fixed(ratio, 2) + "x",
              "at most " + fixed(maxRatio, 1) + "x", std::isfinite(ratio) && ratio <= maxRatio);
}

// The benchmarks say why they could not measure on stderr, exit code 1.
[[noreturn]] inline void cannot(const std::string& why) {
  std::fprintf(stderr, "bench: %s\n", why.c_str());
  std::exit(1);
}

// The code-5 (output) reports of an emulated board's trace, in order: when,
// and the output byte they carried.
struct OutputReport {
  long long micros;
  unsigned outputs;
};

inline std::vector<OutputReport> outputReports(const fs::path& trace) {
  std::vector<OutputReport> reports;
  std::ifstream in(trace);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    long long micros = 0;
    int address = 0;
    std::string dir;
    unsigned b[9] = {};
    f >> micros >> address >> dir;
    if (dir != "OUT") continue;
    for (unsigned& x : b) f >> std::hex >> x;
    if (f && b[1] == 5) reports.push_back({micros, b[2]});
  }
  return reports;
}

// What every child of ours gets: the emulated board (its trace in `trace`,
// or none), the home and runtime folders in `work`, so nothing is written
// in the caller's home, and a settings file there with `pollMs`, whose log
// folder is `work` itself. The child's working folder must be `work`.
inline std::vector<std::string> ourEnvironment(const fs::path& work, const std::string& trace, int pollMs,
                                               const std::string& control = "") {
  writeFile(work / "lorimet.ini", std::to_string(pollMs) + "\r\n" + work.string() + "\r\n");
  return {"BREVANT_EMULATED_CARDS=0", "BREVANT_EMULATED_TRACE=" + trace, "BREVANT_EMULATED_CONTROL=" + control,
          "HOME=" + work.string(), "XDG_RUNTIME_DIR=" + (work / "run").string()};
}

inline long long wallMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A figure shown for what it tells, with no target of its own.
inline void printInfoFigure(const std::string& name, const std::string& ours, const std::string& limit,
                            const std::string& ratio) {
  std::printf("%-44s %14s %14s %8s %-22s %s\n", name.c_str(), ours.c_str(), limit.c_str(), ratio.c_str(),
              "(for information)", "-");
  std::fflush(stdout);
}

// Seconds (or a count) from the environment (LORIMET_BENCH_...), or the default.
inline double seconds(const char* var, double dflt) {
  const char* v = std::getenv(var);
  if (v == nullptr || *v == '\0') return dflt;
  return std::atof(v);
}

}  // namespace bench
