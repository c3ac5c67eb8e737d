// Soak, meant for the tsan preset (scripts/reliability): the emulated board
// with all eight outputs blinking 100/100, the poller at 100 ms showing on
// a UI thread, counter resets at random moments, and LORIMET_SOAK_CYCLES
// (200) runs by timer, each stopped at a random moment (every tenth ends
// by itself). After every run the board's outputs are all off and stay off.
// A watchdog ends the program when a wait on the UI thread lasts more than
// five seconds, or when polling stops for that long: a deadlock.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

#include "app/core/startup.h"
#include "card/card.h"
#include "card/emulated_board.h"
#include "inputs/poller.h"
#include "outputs/outputs.h"
#include "platform/clock.h"
#include "platform/timer.h"
#include "platform/ui_call.h"
#include "sequence/run_loop.h"

namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

// What the board was last told, seen from below the card access.
struct BoardWatch {
  std::atomic<int> lastOutputs{-1};  // byte 2 of the last code-5 report
  std::atomic<long> reads{0};
};

class WatchedDevice final : public tamsel::HidDevice {
 public:
  WatchedDevice(std::unique_ptr<tamsel::HidDevice> inner, BoardWatch& watch)
      : inner_(std::move(inner)), watch_(watch) {}
  bool write(const tamsel::Report& r) override {
    const bool ok = inner_->write(r);
    if (ok && r[1] == 5) watch_.lastOutputs = r[2];
    return ok;
  }
  bool read(tamsel::Report& r) override {
    const bool ok = inner_->read(r);
    if (ok) ++watch_.reads;
    return ok;
  }

 private:
  std::unique_ptr<tamsel::HidDevice> inner_;
  BoardWatch& watch_;
};

class WatchedTransport final : public tamsel::HidTransport {
 public:
  WatchedTransport(std::unique_ptr<tamsel::HidTransport> inner, BoardWatch& watch)
      : inner_(std::move(inner)), watch_(watch) {}
  std::optional<std::vector<tamsel::HidDeviceInfo>> enumerate() override { return inner_->enumerate(); }
  std::unique_ptr<tamsel::HidDevice> open(const std::string& path, tamsel::OpenFailure* why) override {
    auto device = inner_->open(path, why);
    if (!device) return nullptr;
    return std::make_unique<WatchedDevice>(std::move(device), watch_);
  }

 private:
  std::unique_ptr<tamsel::HidTransport> inner_;
  BoardWatch& watch_;
};

// The UI thread is the test's own thread: posted work runs while it pumps.
class UiQueue {
 public:
  void post(std::function<void()> fn) {
    {
      std::lock_guard lock(mutex_);
      work_.push_back(std::move(fn));
    }
    ready_.notify_one();
  }
  // Runs posted work until `done` holds or `limit` has passed.
  bool pumpUntil(const std::function<bool()>& done, Steady::duration limit) {
    const auto end = Steady::now() + limit;
    while (!done()) {
      std::unique_lock lock(mutex_);
      if (!ready_.wait_until(lock, std::min(end, Steady::now() + 5ms), [&] { return !work_.empty(); })) {
        if (Steady::now() >= end) return done();
        continue;
      }
      auto fn = std::move(work_.front());
      work_.pop_front();
      lock.unlock();
      fn();
    }
    return true;
  }
  void pumpFor(Steady::duration d) {
    const auto end = Steady::now() + d;
    pumpUntil([&] { return Steady::now() >= end; }, d + 1s);
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> work_;
};

// Ends the program when the UI thread waits too long for one operation, or
// the board has not been read for as long while polling runs.
class Watchdog {
 public:
  static constexpr auto kLimit = 5s;

  explicit Watchdog(const BoardWatch& board) : board_(board), thread_([this] { watch(); }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  void begin(const char* what) {
    std::lock_guard lock(mutex_);
    what_ = what;
    since_ = Steady::now();
  }
  void end() {
    std::lock_guard lock(mutex_);
    what_ = nullptr;
  }

 private:
  void watch() {
    long reads = board_.reads;
    auto lastRead = Steady::now();
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, 100ms, [&] { return quit_; })) {
      const auto now = Steady::now();
      if (board_.reads != reads) {
        reads = board_.reads;
        lastRead = now;
      }
      const char* stuck = nullptr;
      if (what_ != nullptr && now - since_ > kLimit) stuck = what_;
      if (now - lastRead > kLimit) stuck = "polling (no read of the board)";
      if (stuck != nullptr) {
        std::fprintf(stderr, "watchdog: %s waited more than 5 s: a deadlock\n", stuck);
        std::fflush(stderr);
        std::abort();
      }
    }
  }

  const BoardWatch& board_;
  std::mutex mutex_;
  std::condition_variable wake_;
  const char* what_ = nullptr;
  Steady::time_point since_;
  bool quit_ = false;
  std::thread thread_;
};

// All eight outputs blinking 100/100 from the start; a ninth step at `end`
// lets a run by timer end by itself one second later.
brevant::StepTable blinkTable(std::chrono::seconds end) {
  brevant::StepTable t;
  for (int n = 1; n <= 8; ++n) t.append(brevant::platform::Ticks{0}, {brevant::kBlink, n, 100, 100});
  t.append(end, {brevant::kOff, 1, 0, 0});
  return t;
}

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "lorimet-soak-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

int envInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::atoi(v) : fallback;
}

TEST(Soak, BlinkingPollingCounterResetsAndStartStopCycles) {
  const int cycles = envInt("LORIMET_SOAK_CYCLES", 200);
  const unsigned seed = static_cast<unsigned>(envInt("LORIMET_SOAK_SEED", 8055));
  std::mt19937 random(seed);
  RecordProperty("seed", static_cast<int>(seed));

  BoardWatch board;
  tamsel::setTransport(std::make_unique<WatchedTransport>(tamsel::makeEmulatedTransport({"0", "", ""}), board));
  std::unique_ptr<tamsel::HidDevice> device(tamsel::Card::VK_Open(0));
  ASSERT_NE(device, nullptr);
  tamsel::Card card(device.get());
  brevant::initCard(card);

  UiQueue uiQueue;
  brevant::platform::UiCall ui;
  ui.attach([&](std::function<void()> fn) { uiQueue.post(std::move(fn)); });
  auto timers = brevant::platform::makeAsioTimerFactory();

  std::array<bool, 8> lit{};  // the indicators, as the UI thread last set them
  brevant::Outputs outputs(card, *timers, ui, [&](int code) {
    if (code >= 1 && code <= 8) lit[code - 1] = true;
    if (code >= 10 && code <= 80 && code % 10 == 0) lit[code / 10 - 1] = false;
  });
  TempDir logs;
  long shown = 0;
  const brevant::delFunct5 countShown = [&](const brevant::InputReading&) { ++shown; };
  brevant::InputPoller poller(card, *timers, brevant::showOnWindow(card, ui, countShown), 100, logs.path().string());
  poller.start();

  std::atomic<int> closersDone{0};
  brevant::RunBindings bindings;
  bindings.arm = [&](const brevant::Action& a) { outputs.arm(a); };
  bindings.closer = [&] {
    outputs.closer();
    ++closersDone;
  };
  bindings.post = [&](std::function<void()> fn) { uiQueue.post(std::move(fn)); };
  brevant::RunObserver observer;
  observer.controlsChanged = [](const brevant::RunControls&) {};
  observer.progress = [](std::int64_t) {};
  observer.heartbeat = [](brevant::Colour) {};
  auto clock = brevant::platform::makeWallClock();

  Watchdog dog(board);
  int resets = 0, endedByThemselves = 0;
  {
    brevant::Sequencer sequencer(*clock, bindings, observer);
    sequencer.setFileLoaded(true);
    const brevant::StepTable stopped = blinkTable(60s), ending = blinkTable(1s);
    for (int cycle = 0; cycle < cycles; ++cycle) {
      const bool byItself = cycle % 10 == 9;
      dog.begin("starting a run");
      ASSERT_TRUE(sequencer.start(byItself ? ending : stopped, brevant::RunMode::ByTimer)) << "cycle " << cycle;
      dog.end();
      if (!byItself) {
        const auto stopAt = Steady::now() + std::chrono::milliseconds(random() % 900);
        while (Steady::now() < stopAt) {
          uiQueue.pumpFor(10ms);
          if (random() % 25 == 0) {
            dog.begin("a counter reset");
            if (random() % 2 == 0) {
              poller.resetCounter(1);
            } else {
              poller.resetCounter(2);
            }
            dog.end();
            ++resets;
          }
        }
        dog.begin("pressing STOP");
        sequencer.stop();
        dog.end();
      }
      dog.begin("the end of a run and its closer");
      const bool ended = uiQueue.pumpUntil(
          [&] { return sequencer.state() == brevant::RunState::Loaded && closersDone == cycle + 1; }, 4s);
      dog.end();
      ASSERT_TRUE(ended) << "cycle " << cycle << ": the run or its closer did not end";
      if (byItself) ++endedByThemselves;
      // Longer than a blink phase: an expiry still on its way must not
      // switch anything on again.
      uiQueue.pumpFor(120ms);
      {
        std::lock_guard lock(card.mutCard);
        ASSERT_EQ(card._card.digOuts, 0) << "cycle " << cycle;
      }
      ASSERT_EQ(board.lastOutputs, 0) << "cycle " << cycle << ": the board was left with outputs on";
      for (int n = 1; n <= 8; ++n) {
        ASSERT_EQ(outputs.phase(n), 0) << "cycle " << cycle << ", output " << n;
        ASSERT_FALSE(lit[n - 1]) << "cycle " << cycle << ", indicator " << n;
      }
    }
    dog.begin("destroying the sequencer");
  }
  dog.end();
  dog.begin("closing");
  poller.stop();
  card.closeCard();
  ui.detach();
  timers->shutdown();
  dog.end();
  EXPECT_EQ(board.lastOutputs, 0);
  EXPECT_GT(shown, 0);
  EXPECT_GT(resets, 0);
  EXPECT_EQ(endedByThemselves, cycles / 10);
  RecordProperty("counter_resets", resets);
  std::printf("soak: %d runs (%d ended by themselves), %d counter resets, %ld readings shown, %ld reads\n", cycles,
              endedByThemselves, resets, shown, board.reads.load());
  tamsel::setTransport(nullptr);
}

}  // namespace
