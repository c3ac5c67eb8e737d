// Where a run by clock picks up: the arming each output needs at a moment of
// the day, from the file played through the core.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "../inputs/temp_dir.h"
#include "card/card.h"
#include "timeline/catch_up.h"

namespace {

using namespace std::chrono_literals;
using brevant::platform::Ticks;

struct Case {
  const char* name;
  const char* file;
  Ticks at;
  std::vector<std::string> expected;  // "OUTPUT FUNCT T1 T2"
};

std::vector<std::string> armingsAt(const std::string& text, Ticks at) {
  testing_support::TempDir dir;
  const auto file = dir.path() / "sequence.txt";
  std::ofstream(file, std::ios::binary) << text;
  const auto c = brevant::timeline::catchUpAt(file, brevant::LocaleForms::fromLocaleName("C"), at);
  EXPECT_TRUE(c.loaded);
  std::vector<std::string> out;
  for (const auto& a : c.armings)
    out.push_back(std::to_string(a.bitNr) + ' ' + std::to_string(a.funct) + ' ' + std::to_string(a.t1) + ' ' +
                  std::to_string(a.t2));
  return out;
}

const char* const kEveningLamp =
    "18:30:00, ON1\n19:00, ON2\n21:45:00, BL3, 500, 500\n21:46:00, OFF3\n22:30:00, PU4, 2000\n"
    "23:00:00, OFF1\n23:15, OFF2\n";

class CatchUpTest : public ::testing::TestWithParam<Case> {};

TEST_P(CatchUpTest, ArmsWhatTheDayLeft) { EXPECT_EQ(armingsAt(GetParam().file, GetParam().at), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Moments, CatchUpTest,
    ::testing::Values(
        Case{"EveningAtHalfPastSeven", kEveningLamp, 19h + 30min, {"1 1 0 0", "2 1 0 0"}},
        Case{"EveningLateIsAllOff", kEveningLamp, 23h + 30min, {}}, Case{"MorningIsAllOff", kEveningLamp, 6h, {}},
        Case{
            "BlinkMidPhaseStartsAgain", kEveningLamp, 21h + 45min + 10s + 250ms, {"1 1 0 0", "2 1 0 0", "3 3 500 500"}},
        Case{"PulseKeepsWhatIsLeft", kEveningLamp, 22h + 30min + 1s + 500ms, {"1 1 0 0", "2 1 0 0", "4 4 500 0"}},
        Case{"PulseThatEndedIsOff", kEveningLamp, 22h + 30min + 3s, {"1 1 0 0", "2 1 0 0"}},
        // The only step is later today: yesterday's decides.
        Case{"OnlyStepLaterToday", "20:00:00, ON5\n", 8h, {"5 1 0 0"}},
        Case{"YesterdaysOffThenTodaysOn", "02:00:00, OFF6\n01:00:00, ON6\n", 1h + 30min, {"6 1 0 0"}},
        Case{"AcrossMidnight", "23:00:00, ON7\n00:30:00, OFF7\n", 10min, {"7 1 0 0"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CatchUp, AFileThatDoesNotLoadArmsNothing) {
  const auto c =
      brevant::timeline::catchUpAt("/nonexistent/sequence.txt", brevant::LocaleForms::fromLocaleName("C"), 12h);
  EXPECT_FALSE(c.loaded);
  EXPECT_TRUE(c.armings.empty());
}

}  // namespace
