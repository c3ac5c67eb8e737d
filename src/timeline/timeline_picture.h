#pragma once
// A picture of a timeline: one row per output, the time along the bottom,
// steady on-times as bars, blinks as their phases (or, where the phases
// are too fine for the scale, as a band with the period written on it),
// pulses marked, steps as ticks whose file line shows on hover.

#include <string>
#include <vector>

#include "timeline/timeline.h"

namespace brevant::timeline {

class TimelinePicture {
 public:
  // Feed every event of a play, in order (a TimelineSink).
  void add(const TimelineEvent& e);
  // The SVG of what was fed, from `start` (the run's first tick) to the
  // End; `title` heads it, and the time axis is the time of day by clock,
  // the time since the start by timer.
  std::string svg(const std::string& title, Ticks start, bool byClock = true) const;

 private:
  struct Span {
    Ticks from, to;
  };
  struct StepMark {
    Ticks at;
    std::size_t index;
    int line, bitNr, funct, t1, t2;
  };

  std::vector<Span> on_[8];       // each output's on-times, from the reports
  Ticks onSince_[8]{};
  std::uint8_t outputs_ = 0;      // as the last report left them
  std::vector<StepMark> steps_;   // in firing order
  Ticks end_{0};
  bool ended_ = false;
  RunEnd how_ = RunEnd::None;
};

}  // namespace brevant::timeline
