// Blink and pulse on the real timers: order and state, never time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "asio_outputs.h"
#include "card/card.h"

using testing_support::AsioOutputs;
using testing_support::Watchdog;

TEST(OutputsOnAsio, BlinkAlternatesUntilCloserAndThenStaysOff) {
  Watchdog dog(60, "OutputsOnAsio.Blink");
  AsioOutputs a;
  std::thread([&] { a.outputs.arm({brevant::kBlink, 3, 20, 20}); }).join();
  ASSERT_TRUE(AsioOutputs::eventually([&] { return a.boardStates().size() >= 5; }));
  std::thread([&] { a.outputs.closer(); }).join();
  const auto atEnd = a.boardStates();
  std::this_thread::sleep_for(std::chrono::milliseconds(80));  // room for a stray expiry
  EXPECT_EQ(a.boardStates(), atEnd);

  // One indicator code per report. The closer begins at the last code 10;
  // until it clears output 3 (the last code 30), the blink may still switch
  // output 3, more than once on a slow machine; after, nothing moves.
  const auto codes = a.lights();
  ASSERT_EQ(codes.size(), atEnd.size());
  const auto lastOf = [&codes](int code) {
    return static_cast<std::size_t>(std::find(codes.rbegin(), codes.rend(), code).base() - codes.begin()) - 1;
  };
  const std::size_t closerAt = lastOf(10), cleared3 = lastOf(30);
  ASSERT_LT(closerAt, codes.size());
  ASSERT_LT(cleared3, codes.size());
  ASSERT_GE(closerAt, 5u);
  std::vector<int> closing;
  for (std::size_t i = closerAt; i < codes.size(); ++i)
    if (codes[i] / 10 != 3 || i == cleared3) closing.push_back(codes[i]);
  EXPECT_EQ(closing, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80}));
  for (std::size_t i = 0; i < closerAt; ++i) EXPECT_EQ(atEnd[i], i % 2 == 0 ? 0x04u : 0x00u) << i;
  for (std::size_t i = cleared3; i < atEnd.size(); ++i) EXPECT_EQ(atEnd[i], 0x00u) << i;
  EXPECT_EQ(a.outputs.phase(3), brevant::kSteady);
  EXPECT_FALSE(a.offUiThread);
}

TEST(OutputsOnAsio, PulseEndsByItself) {
  Watchdog dog(60, "OutputsOnAsio.Pulse");
  AsioOutputs a;
  std::thread([&] { a.outputs.arm({brevant::kPulse, 5, 20, 0}); }).join();
  ASSERT_TRUE(AsioOutputs::eventually([&] { return a.outputs.phase(5) == brevant::kSteady; }));
  a.timers->shutdown();
  EXPECT_EQ(a.boardStates(), (std::vector<unsigned>{0x10, 0x00}));
  EXPECT_EQ(a.lights(), (std::vector<int>{5, 50}));
}
