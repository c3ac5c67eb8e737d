#pragma once
// Outputs on a recording board, with manual timers and a UI thread that
// records the indicator codes, so a test can read one trace of indicator
// changes and board reports in the order they happened.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "outputs/outputs.h"
#include "platform/ui_loop.h"
#include "support/manual_timers.h"
#include "support/recording_transport.h"

namespace testing_support {

class OutputsHarness {
 public:
  explicit OutputsHarness(bool attachUi = true) {
    if (attachUi) loop.attach(ui);
  }

  static std::size_t timerIndex(int output, brevant::Outputs::TimerRow row) {
    return static_cast<std::size_t>((output - 1) * 3 + row);
  }
  ManualTimerInfo timer(int output, brevant::Outputs::TimerRow row) { return timers.info(timerIndex(output, row)); }
  bool fire(int output, brevant::Outputs::TimerRow row) { return timers.fire(timerIndex(output, row)); }
  std::optional<ManualExpiry> capture(int output, brevant::Outputs::TimerRow row) {
    return timers.capture(timerIndex(output, row));
  }

  // Byte 2 (the digital outputs) of every report, in order.
  std::vector<unsigned> boardStates() const {
    std::vector<unsigned> out;
    for (const auto& r : card.device.written()) out.push_back(r[2]);
    return out;
  }
  // "light N" and "board XX" (digital outputs in hex), merged in order.
  std::vector<std::string> trace() const {
    const auto reports = card.device.written();
    std::vector<std::pair<int, std::size_t>> lights;
    {
      std::lock_guard lock(mutex_);
      lights = lights_;
    }
    std::vector<std::string> out;
    std::size_t r = 0;
    auto board = [&](std::size_t i) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "board %02X", reports[i][2]);
      out.emplace_back(buf);
    };
    for (const auto& [code, reportsBefore] : lights) {
      for (; r < reportsBefore && r < reports.size(); ++r) board(r);
      out.push_back("light " + std::to_string(code));
    }
    for (; r < reports.size(); ++r) board(r);
    return out;
  }
  void clearTrace() {
    card.device.clear();
    std::lock_guard lock(mutex_);
    lights_.clear();
  }
  // Every report is an output report carrying the record's other fields.
  void expectOutputReports() const {
    for (const auto& r : card.device.written()) {
      EXPECT_EQ(r[0], 0u);
      EXPECT_EQ(r[1], 5u);
      EXPECT_EQ(r[7], 16u);
      EXPECT_EQ(r[8], 16u);
    }
  }

  std::atomic<bool> lightsThrow{false};

  CardFixture card;
  ManualTimerFactory timers;
  brevant::platform::UiCall ui;
  UiLoop loop;

 private:
  void light(int code) {
    if (lightsThrow) throw std::runtime_error("indicator gone");
    const std::size_t before = card.device.written().size();
    std::lock_guard lock(mutex_);
    lights_.emplace_back(code, before);
  }
  mutable std::mutex mutex_;
  std::vector<std::pair<int, std::size_t>> lights_;  // code, reports written before it

 public:
  brevant::Outputs outputs{card, timers, ui, [this](int code) { light(code); }};
};

}  // namespace testing_support
