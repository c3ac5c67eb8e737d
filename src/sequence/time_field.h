#pragma once
// The time field of a step line: a time of day, perhaps after a date, in
// the forms people write under their locale.

#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/locale_forms.h"

namespace brevant {

using platform::LocaleForms;

enum class TimeFieldError {
  None,
  Empty,        // nothing but white space
  HourRange,    // above 23, or above 12 with AM or PM
  MinuteRange,  // above 59
  SecondRange,  // above 59
  NotATime,     // not a date or time of day at all
};

struct TimeFieldResult {
  platform::Ticks timeOfDay{0};  // 0 <= timeOfDay < 24 h; a date is dropped
  TimeFieldError error = TimeFieldError::None;
  bool ok() const { return error == TimeFieldError::None; }
};

// Accepts, with white space around:
//   H:MM, HH:MM, H:MM:SS, H:MM:SS.f (any digits, kept to 100 ns units),
//   any of them, or a bare hour, with the locale's AM or PM before or after
//   (in any case, any blanks in them typed as any other blanks),
//   any of these after a date and white space (or T after an ISO date):
//   ISO 2007-12-24, or the locale's short date with its order and
//   separator; or a date alone, which is 0:00:00.
TimeFieldResult parseTimeField(std::string_view field, const LocaleForms& locale);

// HH:MM:SS, and .fffffff when there is a fraction of a second.
std::string formatTimeOfDay(platform::Ticks t);

}  // namespace brevant
