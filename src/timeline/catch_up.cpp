#include "timeline/catch_up.h"

#include <array>
#include <chrono>
#include <optional>

#include "outputs/codes.h"
#include "timeline/timeline.h"

namespace brevant::timeline {

CatchUp catchUpAt(const std::filesystem::path& file, const LocaleForms& locale, platform::Ticks timeOfDay) {
  // Started at this moment yesterday and played for a day: every step has
  // fired once, in the order of the day that ends now.
  TimelineOptions options;
  options.byClock = true;
  options.from = timeOfDay;
  options.length = platform::kDay;
  std::array<std::optional<TimelineEvent>, 9> last;
  const TimelineResult played = playTimeline(file, locale, options, [&](const TimelineEvent& e) {
    if (e.kind == TimelineEvent::Step && e.action.bitNr >= 1 && e.action.bitNr <= 8) last[e.action.bitNr] = e;
  });
  CatchUp result;
  result.loaded = played.load.table.has_value();
  const platform::Ticks now = played.end;
  for (int n = 1; n <= 8; ++n) {
    if (!last[n]) continue;
    const TimelineEvent& e = *last[n];
    switch (e.action.funct) {
      case kOn:
      case kBlink:
        result.armings.push_back({n, e.action.funct, e.action.timer1, e.action.timer2});
        break;
      case kPulse: {
        const auto left = std::chrono::milliseconds(e.action.timer1) -
                          std::chrono::duration_cast<std::chrono::milliseconds>(now - e.at);
        if (left.count() > 0) result.armings.push_back({n, kPulse, static_cast<int>(left.count()), 0});
        break;
      }
      default:
        break;
    }
  }
  return result;
}

}  // namespace brevant::timeline
