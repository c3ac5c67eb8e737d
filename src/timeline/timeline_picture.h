#pragma once
// A picture of a timeline: one row per output, the time along the bottom,
// steady on-times as bars, blinks as their phases (or, where the phases
// are too fine for the scale, as a band with the period written on it),
// pulses marked, steps as ticks whose file line shows on hover.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "timeline/local_day.h"
#include "timeline/timeline.h"

namespace brevant::timeline {

class TimelinePicture {
 public:
  // By clock the times shown are what the local clock of `date` reads.
  explicit TimelinePicture(std::optional<LocalDay> date = std::nullopt) : date_(date) {}

  // Feed every event of a play, in order (a TimelineSink). What is kept
  // stays bounded however long the play: where edges or steps crowd closer
  // than a small fraction of a pixel of what has been played so far, they
  // are kept as one, with their count.
  void add(const TimelineEvent& e);
  // The SVG of what was fed, from `start` (the run's first tick) to the
  // End; `title` heads it, and the time axis is the time of day by clock,
  // the time since the start by timer.
  std::string svg(const std::string& title, Ticks start, bool byClock = true) const;

  // At most this many on-times and as many groups of steps per output.
  static constexpr std::size_t kKept = 8192;
  // What is kept now, over all outputs.
  std::size_t kept() const;

  // What the picture keeps of a play.
  struct Span {
    Ticks from, to;
    std::size_t count = 1;  // on-times merged into it
  };
  struct StepMark {
    Ticks at;
    std::size_t index;
    int line;
    Action action;
  };
  static constexpr std::size_t kShownSteps = 6;  // lines in one hover text
  // Steps of one output closer together than the row's resolution.
  struct StepGroup {
    std::vector<StepMark> shown;  // the first few, for the hover text
    StepMark last;                // what the output does after the group
    std::size_t count = 0;
    std::optional<StepMark> pulse;  // the first pulse among them
  };

 private:
  struct Row {
    std::vector<Span> on;  // the on-times, from the reports
    Ticks onSince{0};
    Ticks onResolution{0};  // on-times closer than this are merged
    std::vector<StepGroup> steps;
    Ticks stepResolution{0};  // steps closer than this are grouped
  };

  void addStep(Row& row, const StepMark& s);
  void addOnTime(Row& row, Span span);
  static void join(StepGroup& into, const StepGroup& from);

  std::optional<LocalDay> date_;
  Row rows_[8];
  std::uint8_t outputs_ = 0;  // as the last report left them
  Ticks first_{0};            // the first event's time
  bool any_ = false;
  Ticks end_{0};
  bool ended_ = false;
  RunEnd how_ = RunEnd::None;
};

}  // namespace brevant::timeline
