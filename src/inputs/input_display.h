#pragma once
// What the "Inputs" page shows for one reading. The window applies it to
// its labels; this part knows nothing of widgets.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace brevant {

// The delegate through which other threads have InputLights run on the UI
// thread, with one reading (digital-input byte, counter 1, counter 2,
// analog 1, analog 2).
using delFunct5 =
    std::function<void(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t)>;

struct InputDisplay {
  std::array<bool, 5> inputOn{};  // lblInput1 .. lblInput5
  std::string ctrVal1;            // lblCtrVal1
  std::string ctrVal2;            // lblCtrVal2
  std::string anaIn1;             // lblAnaIn1
  std::string anaIn2;             // lblAnaIn2
  friend bool operator==(const InputDisplay&, const InputDisplay&) = default;
};

// The display of one reading: the five digital inputs from their bits of
// `digs`, the four numbers as plain decimal.
InputDisplay InputLights(std::int32_t digs, std::int32_t ctr1, std::int32_t ctr2, std::int32_t ana1,
                         std::int32_t ana2);

}  // namespace brevant
