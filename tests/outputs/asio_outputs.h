#pragma once
// Outputs on the real Asio timers, a recording board and a UI thread that
// records the indicator codes.

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "outputs/outputs.h"
#include "platform/timer.h"
#include "platform/ui_loop.h"
#include "support/recording_transport.h"

namespace testing_support {

struct AsioOutputs {
  AsioOutputs() { loop.attach(ui); }
  ~AsioOutputs() {
    ui.detach();
    timers->shutdown();
  }

  std::vector<unsigned> boardStates() const {
    std::vector<unsigned> out;
    for (const auto& r : card.device.written()) out.push_back(r[2]);
    return out;
  }
  std::vector<int> lights() {
    std::lock_guard lock(mutex);
    return codes;
  }
  // Polls cond for at most ten seconds: long enough never to be the
  // reason a test fails, short enough that a hang is noticed.
  template <class Cond>
  static bool eventually(Cond cond) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!cond()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  CardFixture card;
  std::unique_ptr<brevant::platform::TimerFactory> timers = brevant::platform::makeAsioTimerFactory();
  brevant::platform::UiCall ui;
  UiLoop loop;
  std::mutex mutex;
  std::vector<int> codes;
  bool offUiThread = false;  // a code arrived off the UI thread
  brevant::Outputs outputs{card, *timers, ui, [this](int code) {
                             std::lock_guard lock(mutex);
                             codes.push_back(code);
                             if (std::this_thread::get_id() != loop.id()) offUiThread = true;
                           }};
};

}  // namespace testing_support
