#pragma once
// The loaded sequence program: one step per non-empty line, in file order.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "outputs/codes.h"
#include "platform/clock.h"

namespace brevant {

using platform::Ticks;

struct StepTable {
  std::vector<Ticks> _triggers;        // time of day, or offset from the start
  std::vector<std::int32_t> _bitNrs;   // output 1..8
  std::vector<std::int32_t> _functs;   // Funct
  std::vector<std::int32_t> _timers1;  // ms: blink on time, pulse length
  std::vector<std::int32_t> _timers2;  // ms: blink off time

  std::size_t size() const { return _triggers.size(); }

  void reserve(std::size_t n) {
    _triggers.reserve(n);
    _bitNrs.reserve(n);
    _functs.reserve(n);
    _timers1.reserve(n);
    _timers2.reserve(n);
  }

  // One more step at the end, in file order.
  void append(Ticks trigger, const Action& a) {
    _triggers.push_back(trigger);
    _bitNrs.push_back(a.bitNr);
    _functs.push_back(a.funct);
    _timers1.push_back(a.timer1);
    _timers2.push_back(a.timer2);
  }

  Action action(std::size_t i) const { return {_functs[i], _bitNrs[i], _timers1[i], _timers2[i]}; }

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
