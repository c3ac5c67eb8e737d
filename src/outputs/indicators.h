#pragma once
// The indicator codes of the outputs: n switches indicator n on, 10*n off.

#include <cstdint>
#include <functional>
#include <optional>

namespace brevant {

// The delegate through which other threads have Lights run on the UI
// thread, with one indicator code.
using delFunct = std::function<void(std::int32_t)>;

struct LightChange {
  int label;  // 1..8: lblBit1 .. lblBit8
  bool on;    // LightGreen when on, the group box colour when off
  bool operator==(const LightChange&) const = default;
};

// Which indicator the code changes, and to what; nothing for any other
// code. The window applies it on the UI thread.
std::optional<LightChange> Lights(int bit);

}  // namespace brevant
