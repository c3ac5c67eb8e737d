/*
 * Builds the display afresh from one reading and keeps no state, taking each light from inputOn
 * and each number from std::to_string.
 */
#include "inputs/input_display.h"

#include "inputs/reading.h"

namespace brevant {

InputDisplay InputLights(const InputReading& r) {
  InputDisplay d;
  for (std::size_t i = 0; i < d.inputOn.size(); ++i) d.inputOn[i] = inputOn(r.digs, i);
  d.ctrVal1 = std::to_string(r.ctr1);
  d.ctrVal2 = std::to_string(r.ctr2);
  d.anaIn1 = std::to_string(r.ana1);
  d.anaIn2 = std::to_string(r.ana2);
  return d;
}

}  // namespace brevant
