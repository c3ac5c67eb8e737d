#pragma once
// The eight outputs: switching, and the blink and pulse timers of each.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/timer.h"
#include "platform/ui_call.h"

namespace brevant {

class Outputs {
 public:
  // `lights` runs on the UI thread through `ui` with an indicator code
  // (n: output n on, 10*n: off).
  Outputs(platform::TimerFactory& timers, platform::UiCall& ui, std::function<void(int)> lights);
  ~Outputs();
  Outputs(const Outputs&) = delete;
  Outputs& operator=(const Outputs&) = delete;

  // Never from the UI thread; the caller must not hold mutCard.
  void turnOutOn(int iOut);
  void turnOutOff(int iOut);

  // The arming sequence for a step on output bitNr (1..8) with function
  // code funct and times t1, t2. Outputs outside 1..8 are ignored.
  void arm(int bitNr, int funct, int t1, int t2);

  // Every output off, every timer stopped, every phase 0; outputs 1..8 in
  // that order. Never from the UI thread.
  void closer();

  // Phase code of output n (1..8): 0 steady, 1 blink on, 2 blink off, 3 pulse.
  int phase(int n);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace brevant
