#pragma once
// The local clock of a virtual date. A timeline counts real time from the
// first midnight, as the Unix epoch does; the local clock read along it
// changes its offset wherever the date's time zone does (daylight saving),
// just as the wall clock of a real run does.

#include <cstdint>

#include "platform/clock.h"

namespace brevant::timeline {

using platform::Ticks;

class LocalDay {
 public:
  // `midnight`: Unix seconds of the first day's local midnight.
  explicit LocalDay(std::int64_t midnight);
  // The date of today's local midnight.
  static LocalDay today();

  std::int64_t midnight() const { return midnight_; }

  // What the local clock reads `elapsed` after the first midnight: whole
  // days since the first date, then the time of day.
  Ticks clockAt(Ticks elapsed) const;
  // The first moment of day `day` (0: the first) whose clock reads
  // `timeOfDay`; a time that the day skips starts where the skip ends.
  Ticks elapsedAt(int day, Ticks timeOfDay) const;

 private:
  std::int64_t midnight_;
  std::int64_t firstDate_;  // days since 1970-01-01 of the first date
};

}  // namespace brevant::timeline
