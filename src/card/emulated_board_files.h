#pragma once
// The emulated board's file calls that differ by system.

#include <cstddef>
#include <string>

namespace tamsel {

// A second handle on the trace file, for a line written from a signal
// handler: one write(2), past the stdio buffer and its lock.
class SignalSafeAppend {
 public:
  SignalSafeAppend() = default;
  ~SignalSafeAppend();
  SignalSafeAppend(const SignalSafeAppend&) = delete;
  SignalSafeAppend& operator=(const SignalSafeAppend&) = delete;

  // False on Windows, which has no such call: the line goes as any other.
  static bool available() noexcept;
  // The file must exist already; nothing is created.
  void open(const std::string& path);
  bool isOpen() const noexcept { return fd_ >= 0; }
  // The whole line at once; false when it was not all written.
  bool append(const char* line, std::size_t size) const noexcept;
  // The wall clock in microseconds since the epoch, async-signal-safe.
  static unsigned long long wallMicros() noexcept;

 private:
  int fd_ = -1;
};

// The size and modification time (nanoseconds, as fine as the system keeps
// it) of `path`; false when it cannot be seen.
bool fileStamp(const std::string& path, long long& size, long long& modified);

}  // namespace tamsel
