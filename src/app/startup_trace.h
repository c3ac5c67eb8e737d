#pragma once
// Marks of the window's start-up, for the start-up benchmark: with
// BREVANT_STARTUP_TRACE naming a file, each mark's steady-clock time (ns,
// the clock the benchmark reads too) and name are kept in memory and the
// file is written once, at the last mark, so tracing adds no file work on
// the way. Without the variable a mark costs one test of a flag.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

namespace brevant {

class StartupTrace {
 public:
  static StartupTrace& instance() {
    static StartupTrace trace;
    return trace;
  }

  bool enabled() const { return path_ != nullptr; }

  void mark(const char* name) {
    if (!enabled() || count_ == kMarks) return;
    marks_[count_++] = {std::chrono::steady_clock::now().time_since_epoch().count(), name};
  }

  // The last mark; writes them all.
  void finish(const char* name) {
    if (!enabled() || written_) return;
    mark(name);
    written_ = true;
    std::FILE* f = std::fopen(path_, "w");
    if (f == nullptr) return;
    for (int i = 0; i < count_; ++i) std::fprintf(f, "%lld %s\n", static_cast<long long>(marks_[i].ns), marks_[i].name);
    std::fclose(f);
  }

 private:
  // steady_clock is CLOCK_MONOTONIC on Linux: comparable across processes.
  static_assert(std::is_same_v<std::chrono::steady_clock::duration, std::chrono::nanoseconds>);

  StartupTrace() {
    const char* p = std::getenv("BREVANT_STARTUP_TRACE");
    path_ = p != nullptr && *p != '\0' ? p : nullptr;
  }

  struct Mark {
    long long ns;
    const char* name;
  };
  static constexpr int kMarks = 16;
  const char* path_ = nullptr;
  Mark marks_[kMarks] = {};
  int count_ = 0;
  bool written_ = false;
};

}  // namespace brevant
