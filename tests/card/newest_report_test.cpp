#include "card/newest_report.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

// A device as the system shows it: reports already queued, then what later
// reads give (a report, nothing, or a failure), each one-byte reports here.
struct QueuedDevice {
  std::deque<int> queued;  // report values, oldest first
  std::deque<int> later;   // what reads give once the queue is empty: value, 0 = none, -1 = failure
  std::vector<int> waits;  // the timeout of every read
  int operator()(unsigned char* buffer, std::size_t, int timeoutMs) {
    waits.push_back(timeoutMs);
    if (!queued.empty()) {
      buffer[0] = static_cast<unsigned char>(queued.front());
      queued.pop_front();
      return 1;
    }
    if (timeoutMs == 0 || later.empty()) return 0;
    const int next = later.front();
    later.pop_front();
    if (next <= 0) return next;
    buffer[0] = static_cast<unsigned char>(next);
    return 1;
  }
};

TEST(NewestReport, TakesTheNewestOfTheQueuedReportsWithoutWaiting) {
  QueuedDevice device{{1, 2, 3}, {9}, {}};
  unsigned char out = 0;
  EXPECT_EQ(tamsel::readNewestReport(device, &out, 1, 1000), 1);
  EXPECT_EQ(out, 3);
  EXPECT_EQ(device.waits, (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(device.later.size(), 1u);  // the next report is left for the next read
}

TEST(NewestReport, WaitsForTheNextReportWhenNoneIsQueued) {
  struct Case {
    std::deque<int> later;
    int result;
    unsigned char out;
  };
  const Case cases[] = {
      {{7}, 1, 7},     // a report comes
      {{0}, 0, 42},    // none within the wait: nothing is changed
      {{-1}, -1, 42},  // the device failed
  };
  for (const Case& c : cases) {
    QueuedDevice device{{}, c.later, {}};
    unsigned char out = 42;
    EXPECT_EQ(tamsel::readNewestReport(device, &out, 1, 250), c.result);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(device.waits, (std::vector<int>{0, 250}));
  }
}

TEST(NewestReport, AFailureAfterQueuedReportsKeepsTheNewestOfThem) {
  int calls = 0;
  auto device = [&](unsigned char* buffer, std::size_t, int) {
    ++calls;
    if (calls > 2) return -1;
    buffer[0] = static_cast<unsigned char>(calls);
    return 1;
  };
  unsigned char out = 0;
  EXPECT_EQ(tamsel::readNewestReport(device, &out, 1, 1000), 1);
  EXPECT_EQ(out, 2);
  EXPECT_EQ(calls, 3);
}

TEST(NewestReport, FailsAtOnceOnAFailedFirstRead) {
  int calls = 0;
  auto device = [&](unsigned char*, std::size_t, int) {
    ++calls;
    return -1;
  };
  unsigned char out = 5;
  EXPECT_EQ(tamsel::readNewestReport(device, &out, 1, 1000), -1);
  EXPECT_EQ(out, 5);
  EXPECT_EQ(calls, 1);
}

TEST(NewestReport, ADeviceThatNeverStopsAnsweringCannotHoldTheRead) {
  long calls = 0;
  auto device = [&](unsigned char* buffer, std::size_t, int) {
    buffer[0] = static_cast<unsigned char>(++calls);
    return 1;
  };
  unsigned char out = 0;
  EXPECT_EQ(tamsel::readNewestReport(device, &out, 1, 1000), 1);
  EXPECT_LT(calls, 100000);
  EXPECT_EQ(out, static_cast<unsigned char>(calls));
}

}  // namespace
