// Eight outputs blinking 100/100 on the real timers while other threads
// switch outputs, arm steps and run closer, and the UI thread takes the
// card lock. Meant for the tsan preset too: races, lock-order inversions
// and deadlocks (the watchdog) show up here.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "asio_outputs.h"
#include "card/card.h"

using testing_support::AsioOutputs;
using testing_support::Watchdog;
using namespace std::chrono_literals;

TEST(OutputsStress, BlinkingSwitchingAndCloserTogether) {
  Watchdog dog(90, "OutputsStress");
  AsioOutputs a;
  auto& out = a.outputs;
  std::thread([&] {
    for (int n = 1; n <= 8; ++n) out.arm({brevant::kBlink, n, 100, 100});
  }).join();

  std::atomic<bool> stop{false};
  std::atomic<bool> uiStop{false};
  // The UI thread keeps taking the card lock, as the counter resets do.
  std::function<void()> uiWork = [&] {
    { std::lock_guard lock(a.card.mutCard); }
    for (int n = 1; n <= 8; ++n) (void)out.phase(n);
    if (!uiStop) a.loop.post(uiWork);
  };
  a.loop.post(uiWork);

  std::atomic<std::size_t> switches{0}, closers{0};
  std::vector<std::thread> threads;
  for (int s = 0; s < 2; ++s)
    threads.emplace_back([&, s] {  // the manual test
      std::minstd_rand rng(s + 1);
      while (!stop) {
        const int n = static_cast<int>(rng() % 8) + 1;
        if (rng() % 2)
          out.turnOutOn(n);
        else
          out.turnOutOff(n);
        ++switches;
        std::this_thread::sleep_for(1ms);
      }
    });
  threads.emplace_back([&] {  // the run loop
    std::minstd_rand rng(7);
    while (!stop) {
      const int n = static_cast<int>(rng() % 8) + 1;
      const int f = static_cast<int>(rng() % 4) + 1;
      out.arm({f == brevant::kOff ? brevant::kBlink : f, n, 100, 100});  // mostly keep things moving
      std::this_thread::sleep_for(5ms);
    }
  });
  threads.emplace_back([&] {  // runs ending
    while (!stop) {
      std::this_thread::sleep_for(150ms);
      out.closer();
      ++closers;
    }
  });

  std::this_thread::sleep_for(1200ms);
  stop = true;
  for (auto& t : threads) t.join();

  {
    // Timers still blink: board and record agree at any moment under the lock.
    std::lock_guard lock(a.card.mutCard);
    const auto written = a.card.device.written();
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.back()[2], a.card._card.digOuts);
  }

  out.closer();
  const auto atEnd = a.boardStates();
  std::this_thread::sleep_for(250ms);  // room for a stray expiry
  EXPECT_EQ(a.boardStates(), atEnd);
  EXPECT_EQ(atEnd.back(), 0u);
  EXPECT_EQ(a.card._card.digOuts, 0);
  for (int n = 1; n <= 8; ++n) EXPECT_EQ(out.phase(n), brevant::kSteady) << n;

  uiStop = true;
  a.loop.runAndWait([] {});  // may overtake one last repost of uiWork ...
  a.loop.runAndWait([] {});  // ... which has run by now
  const auto codes = a.lights();
  std::vector<int> lastCode(9, 0);
  for (int c : codes) {
    if (c >= 1 && c <= 8)
      lastCode[c] = c;
    else if (c >= 10 && c <= 80)
      lastCode[c / 10] = c;
  }
  for (int n = 1; n <= 8; ++n) EXPECT_EQ(lastCode[n], 10 * n) << n;
  EXPECT_FALSE(a.offUiThread);
  // Every switch wrote its report: none lost, none merged.
  EXPECT_GE(atEnd.size(), switches + 8 * (closers + 1));
}
