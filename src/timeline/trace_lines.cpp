#include "timeline/trace_lines.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "outputs/codes.h"
#include "platform/clock.h"

namespace brevant::timeline {

std::int64_t todaysMidnightMicros() {
  const std::time_t now = std::time(nullptr);
  std::tm local = platform::localParts(now);
  local.tm_hour = 0;
  local.tm_min = 0;
  local.tm_sec = 0;
  local.tm_isdst = -1;  // whatever the date says
  return static_cast<std::int64_t>(std::mktime(&local)) * 1000000;
}

std::string actionText(const Action& step) {
  const std::string n = std::to_string(step.bitNr);
  const int t1 = step.timer1, t2 = step.timer2;
  switch (step.funct) {
    case kOn: return "ON " + n;
    case kOff: return "OFF " + n;
    case kBlink: return "BL " + n + ' ' + std::to_string(t1) + ' ' + std::to_string(t2);
    case kPulse: return "PU " + n + ' ' + std::to_string(t1);
    default: return "? " + n;
  }
}

std::string stepText(std::size_t index, int line, const Action& step) {
  return "STEP " + std::to_string(index) + ' ' + std::to_string(line) + ' ' + actionText(step);
}

namespace {

const char* endText(RunEnd end) {
  switch (end) {
    case RunEnd::ByItself: return "ENDED";
    case RunEnd::Failed: return "FAILED";
    default: return "STOPPED";
  }
}

}  // namespace

std::string traceLine(const TimelineEvent& e, std::int64_t midnight, int address) {
  const long long micros =
      midnight + std::chrono::duration_cast<std::chrono::microseconds>(e.at).count();
  char line[128];
  switch (e.kind) {
    case TimelineEvent::Report: {
      const auto& r = e.report;
      std::snprintf(line, sizeof line, "%lld %d OUT %02X %02X %02X %02X %02X %02X %02X %02X %02X",
                    micros, address, r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8]);
      return line;
    }
    case TimelineEvent::Step:
      std::snprintf(line, sizeof line, "%lld %d ", micros, address);
      return line + stepText(e.index, e.line, e.action);
    case TimelineEvent::End:
      break;
  }
  std::snprintf(line, sizeof line, "%lld %d END %s", micros, address, endText(e.end));
  return line;
}

}  // namespace brevant::timeline
