#pragma once
// The times a person gives the timeline on the command line.

#include <optional>
#include <string_view>

#include "platform/clock.h"

namespace brevant::timeline {

// A time of day, H:MM, HH:MM or HH:MM:SS[.fffffff], below 24 h.
std::optional<platform::Ticks> parseTimeOfDayArg(std::string_view text);

// A length above zero: 90s, 10m, 2h, 1d (a bare number is seconds), or
// H:MM:SS (any hours).
std::optional<platform::Ticks> parseDurationArg(std::string_view text);

}  // namespace brevant::timeline
