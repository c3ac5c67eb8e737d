#pragma once
// brevant-run --events: one line per fired step, stamped with the wall
// clock so it can be laid beside a journal or the board's trace.

#include <chrono>
#include <string>

namespace brevant::tools {

// "2026-12-20T18:30:00.001": ISO 8601 local time with milliseconds.
std::string localTimeText(std::chrono::system_clock::time_point at);

// The time, a space, then `step` (timeline::stepText).
std::string eventLine(std::chrono::system_clock::time_point at, const std::string& step);

}  // namespace brevant::tools
