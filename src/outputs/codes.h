#pragma once
// The numbers a step and an output's timers carry, named once for the
// loader, the run loop, the output actions and their tests.

#include <cstdint>

namespace brevant {

// What a step does to its output (the step table's _functs).
enum Funct : std::int32_t { kOn = 1, kOff = 2, kBlink = 3, kPulse = 4 };

// What one step does: a row of the step table, passed whole so no two of
// its numbers can change places on the way.
struct Action {
  std::int32_t funct = 0;   // Funct
  std::int32_t bitNr = 0;   // output 1..8
  std::int32_t timer1 = 0;  // ms, at least 100 for blink and pulse
  std::int32_t timer2 = 0;  // ms, at least 100 for blink
  friend bool operator==(const Action&, const Action&) = default;
};

// Where an output stands in its timers (_retrig).
enum Phase : int { kSteady = 0, kBlinkOn = 1, kBlinkOff = 2, kPulseOn = 3 };

}  // namespace brevant
