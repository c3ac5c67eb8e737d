#pragma once
// The loaded sequence program: one step per non-empty line, in file order.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/clock.h"

namespace brevant {

using platform::Ticks;

enum Funct : std::int32_t { kOn = 1, kOff = 2, kBlink = 3, kPulse = 4 };

struct StepTable {
  std::vector<Ticks> _triggers;       // time of day, or offset from the start
  std::vector<std::int32_t> _bitNrs;  // output 1..8
  std::vector<std::int32_t> _functs;  // Funct
  std::vector<std::int32_t> _timers1; // ms: blink on time, pulse length
  std::vector<std::int32_t> _timers2; // ms: blink off time

  std::size_t size() const { return _triggers.size(); }

  // Keeps the entries that fit, zero-fills new ones.
  void resize(std::size_t n) {
    _triggers.resize(n, Ticks{0});
    _bitNrs.resize(n, 0);
    _functs.resize(n, 0);
    _timers1.resize(n, 0);
    _timers2.resize(n, 0);
  }

  // Before any load: ten zero entries, never run.
  static StepTable initial() {
    StepTable t;
    t.resize(10);
    return t;
  }
};

}  // namespace brevant
