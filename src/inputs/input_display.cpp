#include "inputs/input_display.h"

#include "inputs/reading.h"

namespace brevant {

InputDisplay InputLights(std::int32_t digs, std::int32_t ctr1, std::int32_t ctr2, std::int32_t ana1,
                         std::int32_t ana2) {
  InputDisplay d;
  for (std::size_t i = 0; i < d.inputOn.size(); ++i) d.inputOn[i] = inputOn(digs, i);
  d.ctrVal1 = std::to_string(ctr1);
  d.ctrVal2 = std::to_string(ctr2);
  d.anaIn1 = std::to_string(ana1);
  d.anaIn2 = std::to_string(ana2);
  return d;
}

}  // namespace brevant
