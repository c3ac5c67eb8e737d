#pragma once
// Where a run by clock picks up: the file played through the core for a
// day, and for each output the arming that puts it now where the day left
// it (it repeats daily, so yesterday's steps come before today's first).

#include <array>
#include <filesystem>
#include <vector>

#include "outputs/codes.h"
#include "platform/clock.h"
#include "sequence/loader.h"

namespace brevant::timeline {

// The steps a run by clock fires in a day, by output, played once: a
// moment's catch-up is then a look-up, quick on the run's worker however
// long the file.
class DayOfSteps {
 public:
  // Plays `file` for a day from midnight, as brevant-check --timeline does.
  // The play makes a card of its own, which is the process's live card (the
  // one the crash guard switches off) while it plays and leaves none after:
  // play before the run's own card exists.
  static DayOfSteps play(const std::filesystem::path& file, const LocaleForms& locale);

  // False: the file did not load, there is nothing to arm.
  bool loaded() const { return loaded_; }

  // At the start of a run: for each output its last step at or before
  // `timeOfDay` decides, ON on, BL blinking from its first phase, a pulse
  // with what is left of it. Outputs left off are not named.
  std::vector<Action> at(platform::Ticks timeOfDay) const;

  // After a gap in the ticks, from the time of day `from` (below 0: days
  // before) to `to`: each output whose deciding step came after `from` and
  // before `to` (the tick at `to` fires its own steps), as at() arms it,
  // and OFF for one that ended off. The others are as the run left them.
  std::vector<Action> passedOver(platform::Ticks from, platform::Ticks to) const;

 private:
  struct Fired {
    platform::Ticks at;  // time of day
    Action action;
  };
  // Output n's last step at (when inclusive) or before `moment`, or
  // yesterday's last when none came today; `ago`: how long before `moment`.
  const Fired* deciding(int n, platform::Ticks moment, bool inclusive, platform::Ticks& ago) const;

  bool loaded_ = false;
  std::array<std::vector<Fired>, 9> byOutput_;  // 1 to 8, each in firing order
};

struct CatchUp {
  bool loaded = false;          // false: the file did not load, nothing to arm
  std::vector<Action> armings;  // by output, 1 to 8
};

// `timeOfDay`: now, since midnight.
CatchUp catchUpAt(const std::filesystem::path& file, const LocaleForms& locale, platform::Ticks timeOfDay);

}  // namespace brevant::timeline
