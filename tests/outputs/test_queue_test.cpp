#include "outputs/test_queue.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <system_error>
#include <thread>

#include "outputs_harness.h"

using brevant::TestQueue;
using testing_support::HeldUi;
using testing_support::OutputsHarness;
using testing_support::Watchdog;
using Trace = std::vector<std::string>;

TEST(TestQueue, QuickPressAndReleaseEndsOff) {
  OutputsHarness h;
  TestQueue q(h.outputs);
  q.post(3);
  q.post(-3);
  q.waitIdle();
  EXPECT_EQ(h.trace(), (Trace{"light 3", "board 04", "board 00", "light 30"}));
}

TEST(TestQueue, CodesOutsideOneToEightDoNothing) {
  OutputsHarness h;
  TestQueue q(h.outputs);
  for (int code : {0, 9, -9, 10, -10, 80, INT_MAX, INT_MIN}) q.post(code);
  q.waitIdle();
  EXPECT_TRUE(h.trace().empty());
}

TEST(TestQueue, LeavesTimersAndPhasesAlone) {
  OutputsHarness h;
  h.outputs.arm({brevant::kBlink, 4, 100, 100});
  TestQueue q(h.outputs);
  q.post(-4);
  q.waitIdle();
  EXPECT_EQ(h.outputs.phase(4), brevant::kBlinkOn);
  EXPECT_TRUE(h.timer(4, brevant::Outputs::onTimer).running);
  EXPECT_EQ(h.boardStates(), (std::vector<unsigned>{0x08, 0x00}));
}

// The UI thread posts while the worker is stuck waiting for that very UI
// thread (an indicator update): posting must not wait, and every code is
// carried out afterwards in the order posted.
TEST(TestQueue, PostingNeverWaitsAndOrderIsKept) {
  Watchdog dog(20, "TestQueue.PostingNeverWaits");
  OutputsHarness h(false);
  HeldUi held;
  held.attach(h.ui);
  TestQueue q(h.outputs);
  q.post(1);
  held.waitForPosted(1);  // the worker waits for the UI now
  const std::vector<int> codes{-1, 2, 5, -2, 8, -5, -8, 2, -2};
  for (int code : codes) q.post(code);
  h.ui.detach();  // the UI goes; the worker carries on without indicators
  q.waitIdle();
  EXPECT_EQ(h.boardStates(), (std::vector<unsigned>{0x01, 0x00, 0x02, 0x12, 0x10, 0x90, 0x80, 0x00, 0x02, 0x00}));
}

TEST(TestQueue, CodesPostedBeforeDestructionAreCarriedOut) {
  OutputsHarness h;
  {
    TestQueue q(h.outputs);
    q.post(6);
    q.post(-6);
  }
  EXPECT_EQ(h.boardStates(), (std::vector<unsigned>{0x20, 0x00}));
}

// At the user's thread limit the worker cannot be started: each post tries
// again, and until one starts the codes are carried out by the poster, in
// order, so a press is still followed by its release.
struct NoThreadCase {
  const char* name;
  int failingStarts;  // the first this many starts throw
  int expectedStarts;
};

void PrintTo(const NoThreadCase& c, std::ostream* os) { *os << c.name; }

class TestQueueWithoutThread : public ::testing::TestWithParam<NoThreadCase> {};

TEST_P(TestQueueWithoutThread, CarriesOutEveryCodeInOrder) {
  const NoThreadCase& c = GetParam();
  OutputsHarness h;
  int starts = 0;
  {
    TestQueue q(h.outputs, [&](std::function<void()> fn) {
      if (++starts <= c.failingStarts)
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      return std::thread(std::move(fn));
    });
    for (int code : {3, -3, 5, 8, -5, -8}) q.post(code);
    q.waitIdle();
    EXPECT_EQ(h.boardStates(), (std::vector<unsigned>{0x04, 0x00, 0x10, 0x90, 0x80, 0x00}));
    // Whoever carries out the codes: the worker, once there is one.
    q.post(1);
    q.post(-1);
  }
  EXPECT_EQ(h.boardStates().size(), 8u) << "codes posted before the end were lost";
  EXPECT_EQ(starts, c.expectedStarts);
}

// clang-format off
const NoThreadCase kNoThreadCases[] = {
    {"NeverStarts", 1000, 1 + 8},
    {"StartsAtTheSecondPost", 2, 3},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(TestQueue, TestQueueWithoutThread, ::testing::ValuesIn(kNoThreadCases),
                         [](const auto& row) { return std::string(row.param.name); });
