/*
 * Pins the decoding of indicator codes: n switches light n on, 10n switches it off, for 1 to 8.
 */
#include "outputs/indicators.h"

#include <gtest/gtest.h>

#include <climits>

using brevant::LightChange;
using brevant::Lights;

TEST(Lights, OnCodesOffCodesAndEverythingElse) {
  for (int n = 1; n <= 8; ++n) {
    EXPECT_EQ(Lights(n), (LightChange{n, true})) << n;
    EXPECT_EQ(Lights(10 * n), (LightChange{n, false})) << 10 * n;
  }
  // 25 / 10 is 2, so dividing without checking the remainder would wrongly accept it.
  for (int code : {0, 9, 11, 15, 19, 25, 81, 90, 100, -1, -10, -80, INT_MIN, INT_MAX})
    EXPECT_FALSE(Lights(code).has_value()) << code;
}
