#pragma once
// The board sends an input report every few milliseconds whether or not
// anything changed, and the system queues them: hidraw keeps the oldest 64
// and drops newer ones, so the first queued report can be a minute old when
// the inputs are polled once a second. A read therefore takes every queued
// report and keeps the newest, and waits for the next one only when none is
// queued.

#include <cstddef>
#include <cstring>

namespace tamsel {

// readOnce(buffer, size, timeoutMs) reads one report as hid_read_timeout
// does: the byte count, 0 when none came within timeoutMs (0 = do not wait),
// -1 on failure. Returns what the last successful read returned (the newest
// report is then in out), 0 when none came within waitMs, -1 on failure.
template <class ReadOnce>
int readNewestReport(ReadOnce&& readOnce, unsigned char* out, std::size_t size, int waitMs) {
  // Far more than any system queues: a device that never stops answering
  // cannot keep a read going.
  constexpr int kMostQueued = 1024;
  constexpr std::size_t kLargest = 64;
  if (size > kLargest) return -1;
  unsigned char scratch[kLargest];
  int got = 0;
  for (int i = 0; i < kMostQueued; ++i) {
    const int n = readOnce(scratch, size, 0);
    if (n <= 0) {
      if (n < 0 && got == 0) return -1;
      break;
    }
    std::memcpy(out, scratch, static_cast<std::size_t>(n));
    got = n;
  }
  if (got > 0) return got;
  return readOnce(out, size, waitMs);
}

}  // namespace tamsel
