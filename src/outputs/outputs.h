#pragma once
// The eight outputs: switching, and the blink and pulse timers of each.
//
// Locks: mutBlink of one output, then mutCard; never two mutBlink at once.
// On a simulation's card, whose threads take turns, neither is taken.
// A mutBlink holder may wait for the UI thread (the indicator), so the UI
// thread never takes a mutBlink: nothing here but phase() may run there.

#include <cstdint>
#include <memory>

#include "outputs/codes.h"
#include "outputs/indicators.h"
#include "platform/timer.h"
#include "platform/ui_call.h"

namespace tamsel {
class Card;
}

namespace brevant {

class Outputs {
 public:
  // Rows of tmrTimes.
  enum TimerRow { offTimer = 0, onTimer = 1, pulseTimer = 2 };

  // Switches `card`'s outputs; `lights` (Lights) runs on the UI thread
  // through `ui` with an indicator code (n: output n on, 10*n: off); an
  // empty `lights` shows nothing and never calls `ui`. Makes
  // the 24 one-shot timers in this order: for outputs 1 to 8, the off, on
  // and pulse timer of each.
  Outputs(tamsel::Card& card, platform::TimerFactory& timers, platform::UiCall& ui, delFunct lights);
  // No expiry handler runs once this returns. Detach `ui` first when
  // destroying on the UI thread, or a handler waiting for an indicator
  // would wait for this thread.
  ~Outputs();
  Outputs(const Outputs&) = delete;
  Outputs& operator=(const Outputs&) = delete;

  // Never from the UI thread; the caller may hold the output's mutBlink but
  // must not hold mutCard. Outputs outside 1..8 are ignored.
  void turnOutOn(int iOut);
  void turnOutOff(int iOut);

  // The arming sequence of a step: its output (1..8), function code (Funct)
  // and times in ms. Outputs outside 1..8 and other function codes are
  // ignored. Never from the UI thread.
  void arm(const Action& step);

  // Every output off, every timer stopped, every phase 0; outputs 1..8 in
  // that order. Never from the UI thread.
  void closer();

  // Phase code (Phase) of output n (1..8); kSteady for other n. Takes no
  // lock, so any thread may ask.
  int phase(int n) const;

 private:
  // The expiry handlers of rows 0, 1 and 2 of tmrTimes, on pool threads:
  // column c is output c+1, generation that of the arming the expiry
  // belongs to.
  void tmrOffTimerElapsed(int column, std::uint64_t generation);
  void tmrOnTimerElapsed(int column, std::uint64_t generation);
  void tmrPulseTimerElapsed(int column, std::uint64_t generation);

  struct Impl;
  tamsel::Card& card_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace brevant
