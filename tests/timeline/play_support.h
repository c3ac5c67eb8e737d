#pragma once
// Plays a small sequence file through the timeline and tells what happened
// in a compact form: "MS STEP LINE ACTION", "MS =XX" (the outputs byte of a
// report), "MS END ENDED|STOPPED", MS counted from the run's first tick.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../inputs/temp_dir.h"
#include "card/card.h"
#include "timeline/timeline.h"
#include "timeline/trace_lines.h"

namespace testing_support {

struct Played {
  brevant::timeline::TimelineResult result;
  std::vector<brevant::timeline::TimelineEvent> events;
  std::vector<std::string> lines;  // compact
};

inline Played playText(const std::string& text, const brevant::timeline::TimelineOptions& options,
                       const std::optional<brevant::timeline::LocalDay>& date = std::nullopt) {
  TempDir dir;
  const auto file = dir.path() / "sequence.txt";
  std::ofstream(file, std::ios::binary) << text;
  Played p;
  p.result = brevant::timeline::playTimeline(
      file, brevant::LocaleForms::fromLocaleName("C"), options,
      [&](const brevant::timeline::TimelineEvent& e) { p.events.push_back(e); }, date);
  for (const auto& e : p.events) {
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(e.at - p.result.start).count();
    std::string line = std::to_string(ms) + ' ';
    switch (e.kind) {
      case brevant::timeline::TimelineEvent::Report: {
        char hex[8];
        std::snprintf(hex, sizeof hex, "=%02X", e.report[2]);
        line += hex;
        break;
      }
      case brevant::timeline::TimelineEvent::Step:
        line += "STEP " + std::to_string(e.line) + ' ' + brevant::timeline::actionText(e.action);
        break;
      case brevant::timeline::TimelineEvent::End:
        line += e.end == brevant::RunEnd::ByItself ? "END ENDED" : "END STOPPED";
        break;
    }
    p.lines.push_back(line);
  }
  return p;
}

// The closer's eight reports at ms: every output off, one after another.
inline std::vector<std::string> closerAt(long long ms, std::uint8_t before = 0) {
  std::vector<std::string> out;
  for (int n = 1; n <= 8; ++n) {
    before = static_cast<std::uint8_t>(before & ~(1u << (n - 1)));
    char hex[8];
    std::snprintf(hex, sizeof hex, "=%02X", before);
    out.push_back(std::to_string(ms) + ' ' + hex);
  }
  return out;
}

}  // namespace testing_support
