#pragma once
// Where a run by clock picks up: the file played through the core for the
// day up to this moment (it repeats daily, so yesterday's steps come before
// today's first), and for each output the arming that puts it now where
// that day left it.

#include <filesystem>
#include <vector>

#include "platform/clock.h"
#include "sequence/loader.h"

namespace brevant::timeline {

// One output's arming, as a step arms it: ON, a blink from its first
// phase, or a pulse with what is left of it. An output left off has none.
struct CatchUpArming {
  int bitNr = 0, funct = 0, t1 = 0, t2 = 0;
};

struct CatchUp {
  bool loaded = false;                 // false: the file did not load, nothing to arm
  std::vector<CatchUpArming> armings;  // by output, 1 to 8
};

// `timeOfDay`: now, since midnight. Borrows the card record as playTimeline
// does: before the run's own Program exists.
CatchUp catchUpAt(const std::filesystem::path& file, const LocaleForms& locale, platform::Ticks timeOfDay);

}  // namespace brevant::timeline
