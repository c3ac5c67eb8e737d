#pragma once
// The two delegate types through which other threads have an indicator
// routine run on the UI thread: Lights with one indicator code, and
// InputLights with one reading (digital-input byte, counter 1, counter 2,
// analog 1, analog 2).

#include <cstdint>
#include <functional>

namespace brevant {

using delFunct = std::function<void(std::int32_t)>;
using delFunct5 =
    std::function<void(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t)>;

}  // namespace brevant
