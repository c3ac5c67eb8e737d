#pragma once
// What the "Inputs" page shows for one reading. The window applies it to
// its labels; this part knows nothing of widgets.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "inputs/reading.h"

namespace brevant {

// The delegate through which other threads have InputLights run on the UI
// thread, with one reading.
using delFunct5 = std::function<void(const InputReading&)>;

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
InputDisplay InputLights(const InputReading& r);

}  // namespace brevant
