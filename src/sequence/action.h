#pragma once
// The action of a step line: ONn, OFFn, BLn,on,off or PUn,length.

#include <optional>
#include <string_view>

#include "outputs/codes.h"  // Action

namespace brevant {

// Matches the text, already trimmed, ignoring ASCII case. Accepts exactly
//   ^ON[1-8]$   ^OFF[1-8]$   ^BL[1-8]\s*,\s*\d{1,5}\s*,\s*\d{1,5}$   ^PU[1-8]\s*,\s*\d{1,5}$
// with \d the ASCII digits and \s any white space. Times below 100 become 100.
std::optional<Action> matchAction(std::string_view text);

// The rest of the line after the first comma, made ready for matching:
// white space off both ends, then leading commas (and the white space
// they uncover) off, as often as they come.
std::string_view actionText(std::string_view afterFirstComma);

}  // namespace brevant
