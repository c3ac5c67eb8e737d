#pragma once
// The action of a step line: ONn, OFFn, BLn,on,off or PUn,length.

#include <cstdint>
#include <optional>
#include <string_view>

namespace brevant {

struct Action {
  std::int32_t funct = 0;    // Funct
  std::int32_t bitNr = 0;    // output 1..8
  std::int32_t timer1 = 0;   // ms, at least 100 for blink and pulse
  std::int32_t timer2 = 0;   // ms, at least 100 for blink
};

// Matches the text, already trimmed, ignoring ASCII case. Accepts exactly
//   ^ON[1-8]$   ^OFF[1-8]$   ^BL[1-8]\s*,\s*\d{1,5}\s*,\s*\d{1,5}$   ^PU[1-8]\s*,\s*\d{1,5}$
// with \d the ASCII digits and \s any white space. Times below 100 become 100.
std::optional<Action> matchAction(std::string_view text);

// The rest of the line after the first comma, made ready for matching:
// white space off both ends, then leading commas (and the white space
// they uncover) off, as often as they come.
std::string_view actionText(std::string_view afterFirstComma);

}  // namespace brevant
