// Blink and pulse on the real timers: order and state, never time.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "asio_outputs.h"
#include "card/card.h"

using testing_support::AsioOutputs;
using testing_support::Watchdog;

TEST(OutputsOnAsio, BlinkAlternatesUntilCloserAndThenStaysOff) {
  Watchdog dog(60, "OutputsOnAsio.Blink");
  AsioOutputs a;
  std::thread([&] { a.outputs.arm(3, brevant::kBlink, 20, 20); }).join();
  ASSERT_TRUE(AsioOutputs::eventually([&] { return a.boardStates().size() >= 5; }));
  std::thread([&] { a.outputs.closer(); }).join();
  const auto atEnd = a.boardStates();
  std::this_thread::sleep_for(std::chrono::milliseconds(80));  // room for a stray expiry
  EXPECT_EQ(a.boardStates(), atEnd);

  ASSERT_GE(atEnd.size(), 13u);
  const std::size_t blinkReports = atEnd.size() - 8;
  for (std::size_t i = 0; i < blinkReports; ++i) EXPECT_EQ(atEnd[i], i % 2 == 0 ? 0x04u : 0x00u) << i;
  for (std::size_t i = blinkReports + 2; i < atEnd.size(); ++i) EXPECT_EQ(atEnd[i], 0x00u) << i;
  const auto codes = a.lights();
  ASSERT_GE(codes.size(), 8u);
  EXPECT_EQ(std::vector<int>(codes.end() - 8, codes.end()),
            (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80}));
  EXPECT_EQ(a.outputs.phase(3), brevant::kSteady);
  EXPECT_FALSE(a.offUiThread);
}

TEST(OutputsOnAsio, PulseEndsByItself) {
  Watchdog dog(60, "OutputsOnAsio.Pulse");
  AsioOutputs a;
  std::thread([&] { a.outputs.arm(5, brevant::kPulse, 20, 0); }).join();
  ASSERT_TRUE(AsioOutputs::eventually([&] { return a.outputs.phase(5) == brevant::kSteady; }));
  a.timers->shutdown();
  EXPECT_EQ(a.boardStates(), (std::vector<unsigned>{0x10, 0x00}));
  EXPECT_EQ(a.lights(), (std::vector<int>{5, 50}));
}
