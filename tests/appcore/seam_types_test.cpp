// The readings and the steps cross every seam whole: no part of the core
// takes their numbers one by one, where two of them could change places
// and still compile.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "app/core/program.h"
#include "inputs/input_display.h"
#include "inputs/poller.h"
#include "outputs/outputs.h"
#include "sequence/run_loop.h"

namespace brevant {
namespace {

using I = std::int32_t;

TEST(SeamTypes, AReadingCrossesWhole) {
  EXPECT_TRUE((std::is_invocable_v<delFunct5, const InputReading&>));
  EXPECT_FALSE((std::is_invocable_v<delFunct5, I, I, I, I, I>));
  EXPECT_FALSE((std::is_invocable_v<decltype(ProgramSinks::inputLights), I, I, I, I, I>));
  EXPECT_FALSE((std::is_invocable_v<decltype(InputShow::here), I, I, I, I, I>));
  EXPECT_FALSE((std::is_invocable_v<decltype(&brevant::InputLights), I, I, I, I, I>));
}

TEST(SeamTypes, AStepCrossesWhole) {
  EXPECT_TRUE((std::is_invocable_v<decltype(RunBindings::arm), const Action&>));
  EXPECT_FALSE((std::is_invocable_v<decltype(RunBindings::arm), I, I, I, I>));
  EXPECT_FALSE((std::is_invocable_v<decltype(RunBindings::fired), std::size_t, I, I, I, I>));
  EXPECT_FALSE((std::is_invocable_v<decltype(ProgramSinks::stepFired), std::size_t, I, I, I, I>));
  EXPECT_FALSE((std::is_invocable_v<decltype(&Outputs::arm), Outputs&, I, I, I, I>));
}

}  // namespace
}  // namespace brevant
