/*
 * Decodes indicator codes by two ranges that never overlap.
 */
#include "outputs/indicators.h"

namespace brevant {

std::optional<LightChange> Lights(int bit) {
  if (bit >= 1 && bit <= 8) return LightChange{bit, true};
  // 30 gives label 3, off; 35 gives nothing.
  if (bit >= 10 && bit <= 80 && bit % 10 == 0) return LightChange{bit / 10, false};
  return std::nullopt;
}

}  // namespace brevant
