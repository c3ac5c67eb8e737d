/*
 * Checks how raw card values turn into what the inputs display shows: five on/off flags taken from
 * the digital byte, and the counters and analog values as decimal text. Each test hands
 * InputLights a set of values and looks at the InputDisplay it returns, with no fixture state
 * shared between them. The flags are checked row by row from a table, the texts in one plain test.
 */
#include "inputs/input_display.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace brevant {
namespace {

// The flags are in input order, which is not bit order: inputs 1 to 5 are 0x10, 0x20, 0x01, 0x40
// and 0x80.
struct LightsCase {
  int digs;
  std::array<bool, 5> on;  // inputs 1..5
};

class InputLightsTest : public ::testing::TestWithParam<LightsCase> {};

TEST_P(InputLightsTest, IndicatorsFollowTheirBits) {
  const auto& c = GetParam();
  const InputDisplay d = InputLights({.digs = c.digs});
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(d.inputOn[i], c.on[i]) << "input " << i + 1;
}

// The five single-bit rows pin one input each, so a swapped pair cannot pass. 0x11 is 0x10 + 0x01,
// inputs 1 and 3.
INSTANTIATE_TEST_SUITE_P(DigitalInputByte, InputLightsTest,
                         ::testing::Values(LightsCase{0x11, {true, false, true, false, false}},  // inputs 1 and 3
                                           LightsCase{0x0E,
                                                      {false, false, false, false, false}},  // bits 1..3 are no input
                                           LightsCase{0x00, {false, false, false, false, false}},
                                           LightsCase{0xFF, {true, true, true, true, true}},
                                           LightsCase{0x10, {true, false, false, false, false}},
                                           LightsCase{0x20, {false, true, false, false, false}},
                                           LightsCase{0x01, {false, false, true, false, false}},
                                           LightsCase{0x40, {false, false, false, true, false}},
                                           LightsCase{0x80, {false, false, false, false, true}}),
                         [](const auto& row) {
                           // Room for x, two hex digits and the terminator, as in x0E; the byte
                           // value keeps the names unique as long as no row repeats it.
                           char name[8];
                           std::snprintf(name, sizeof name, "x%02X", static_cast<unsigned>(row.param.digs));
                           return std::string(name);
                         });

TEST(InputLights, NumbersArePlainDecimalInTheirLabels) {
  const InputDisplay d = InputLights({.digs = 0x11, .ctr1 = 4660, .ctr2 = 256, .ana1 = 128, .ana2 = 255});
  EXPECT_EQ(d.ctrVal1, "4660");
  EXPECT_EQ(d.ctrVal2, "256");
  EXPECT_EQ(d.anaIn1, "128");
  EXPECT_EQ(d.anaIn2, "255");

  // ctr2 is left out on purpose and must read as "0", not as an empty text. 65535 is the largest
  // value a two-byte counter gives.
  const InputDisplay top = InputLights({.ctr1 = 65535, .ana2 = 7});
  EXPECT_EQ(top.ctrVal1, "65535");  // no digit grouping
  EXPECT_EQ(top.ctrVal2, "0");
  EXPECT_EQ(top.anaIn2, "7");  // no leading zeros
}

}  // namespace
}  // namespace brevant
