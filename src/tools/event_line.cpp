/*
 * Formats one event as local wall-clock time to the millisecond, a space and the step's text.
 */
#include "tools/event_line.h"

#include <cstdio>
#include <ctime>

#include "platform/clock.h"

namespace brevant::tools {

std::string localTimeText(std::chrono::system_clock::time_point at) {
  // Rounds down, not towards zero, so the remainder printed below stays within 0 to 999 even
  // before 1970: -1 ms gives second -1 and .999.
  const auto ms = std::chrono::floor<std::chrono::milliseconds>(at);
  const auto seconds = std::chrono::floor<std::chrono::seconds>(ms);
  const std::time_t t = std::chrono::system_clock::to_time_t(seconds);
  const std::tm local = platform::localParts(t);
  char text[40];
  const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  std::snprintf(text + n, sizeof text - n, ".%03d", static_cast<int>((ms - seconds).count()));
  return text;
}

std::string eventLine(std::chrono::system_clock::time_point at, const std::string& step) {
  return localTimeText(at) + ' ' + step;
}

}  // namespace brevant::tools
