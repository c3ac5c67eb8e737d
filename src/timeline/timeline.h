#pragma once
// A sequence file played in simulated time through the program's own core
// (Program: the run loop and the output actions), with no board and no
// waiting: every report the board would receive and every step that fires,
// each with its virtual time. What it shows is what a run does.
//
// It borrows the one card record of the process for the length of a play:
// one play at a time, and never beside a real board.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "platform/clock.h"
#include "sequence/loader.h"
#include "sequence/run_loop.h"
#include "timeline/local_day.h"

namespace brevant::timeline {

using platform::Ticks;

// A run by timer that never ends by itself is cut here.
inline constexpr Ticks kTimerRunLimit = std::chrono::hours(48);

struct TimelineOptions {
  bool byClock = false;
  // The time of day the run starts at (by timer too).
  Ticks from{0};
  // How long the run plays before it is stopped: by clock until the time
  // of day of the start comes again the next day unless given; by timer
  // until it ends by itself (at most kTimerRunLimit).
  std::optional<Ticks> length;
};

struct TimelineEvent {
  enum Kind { Report, Step, End };
  Kind kind = Report;
  Ticks at{0};  // real time since midnight of the first day
  // Report: the nine bytes the board receives, report ID first.
  std::array<std::uint8_t, 9> report{};
  // Step: its index in the table, its file line and what it does.
  std::size_t index = 0;
  int line = 0;
  Action action;
  // End: how the run ended.
  RunEnd end = RunEnd::None;
};

// Called in time order, from whichever thread of the core is acting; never
// two calls at once.
using TimelineSink = std::function<void(const TimelineEvent&)>;

struct TimelineResult {
  LoadOutcome load;        // the file as loaded; no play unless it has a table
  Ticks start{0}, end{0};  // the run's first tick and the moment it ended
};

// Loads `file` as the open button does and plays it; the sink hears every
// report from the run's start to its closer, then one End. It plays on
// `date`, whose clock changes with daylight saving as the wall clock does;
// without one on a day whose clock keeps its offset.
TimelineResult playTimeline(const std::filesystem::path& file, const LocaleForms& locale,
                            const TimelineOptions& options, const TimelineSink& sink,
                            const std::optional<LocalDay>& date = std::nullopt);

}  // namespace brevant::timeline
