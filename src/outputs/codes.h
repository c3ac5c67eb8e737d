#pragma once
// The numbers a step and an output's timers carry, named once for the
// loader, the run loop, the output actions and their tests.

#include <cstdint>

namespace brevant {

// What a step does to its output (the step table's _functs).
enum Funct : std::int32_t { kOn = 1, kOff = 2, kBlink = 3, kPulse = 4 };

// Where an output stands in its timers (_retrig).
enum Phase : int { kSteady = 0, kBlinkOn = 1, kBlinkOff = 2, kPulseOn = 3 };

}  // namespace brevant
