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

// Checks what a run by clock has to arm when it starts at a moment of the day or jumps over a gap.
// Each test writes or reuses a small sequence file, has the timeline play it, and compares the
// armings as short strings. CatchUpTest asks catchUpAt for the state at one moment, while
// PassedOverTest plays the file once for its suite and puts each gap to that one day. They differ
// on OFF: the first leaves out an output that is off, the second lists it with funct 2.
struct Case {
  const char* name;
  const char* file;
  Ticks at;
  std::vector<std::string> expected;  // "OUTPUT FUNCT T1 T2"
};

// Keeps the order of the armings, so an expected list checks their order as well as their content.
std::vector<std::string> shown(const std::vector<brevant::Action>& armings) {
  std::vector<std::string> out;
  for (const auto& a : armings)
    out.push_back(std::to_string(a.bitNr) + ' ' + std::to_string(a.funct) + ' ' + std::to_string(a.timer1) + ' ' +
                  std::to_string(a.timer2));
  return out;
}

std::vector<std::string> armingsAt(const std::string& text, Ticks at) {
  testing_support::TempDir dir;
  const auto file = dir.path() / "sequence.txt";
  // The stream is a temporary and closes at the end of this statement, so the text is on disk
  // before catchUpAt opens the file.
  std::ofstream(file, std::ios::binary) << text;
  const auto c = brevant::timeline::catchUpAt(file, brevant::LocaleForms::fromLocaleName("C"), at);
  // Tells an empty list that means all off from one that comes of a file that was not loaded.
  EXPECT_TRUE(c.loaded);
  return shown(c.armings);
}

const char* const kEveningLamp =
    "18:30:00, ON1\n19:00, ON2\n21:45:00, BL3, 500, 500\n21:46:00, OFF3\n22:30:00, PU4, 2000\n"
    "23:00:00, OFF1\n23:15, OFF2\n";

class CatchUpTest : public ::testing::TestWithParam<Case> {};

TEST_P(CatchUpTest, ArmsWhatTheDayLeft) { EXPECT_EQ(armingsAt(GetParam().file, GetParam().at), GetParam().expected); }

// The pulse of 2000 ms fires at 22:30:00 and has run 1500 ms at 22:30:01.5, so it is armed with
// the 500 left. The blink gets its full 500 and 500 again.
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
    [](const auto& row) { return std::string(row.param.name); });

// After a gap in the ticks: only the outputs whose deciding step was passed
// over, OFF included, so a lamp whose OFF was missed goes off.
struct GapCase {
  const char* name;
  Ticks from, to;
  std::vector<std::string> expected;
};

class PassedOverTest : public ::testing::TestWithParam<GapCase> {
 protected:
  static void SetUpTestSuite() {
    testing_support::TempDir dir;
    const auto file = dir.path() / "sequence.txt";
    std::ofstream(file, std::ios::binary) << kEveningLamp;
    // dir ends with this function, before the first row runs, so the rows depend on what day_
    // holds and not on the file.
    day_ = brevant::timeline::DayOfSteps::play(file, brevant::LocaleForms::fromLocaleName("C"));
  }
  static brevant::timeline::DayOfSteps day_;
};
brevant::timeline::DayOfSteps PassedOverTest::day_;

TEST_P(PassedOverTest, ArmsOnlyWhatTheGapPassedOver) {
  // Ends the row at once, since an empty answer from a day that did not load could pass where
  // nothing is expected.
  ASSERT_TRUE(day_.loaded());
  EXPECT_EQ(shown(day_.passedOver(GetParam().from, GetParam().to)), GetParam().expected);
}

constexpr Ticks kDay = brevant::platform::kDay;

// A negative `from` lies on an earlier day: 23h + 10min - kDay is 50 minutes before midnight. From
// there to 00:05 only OFF2 at 23:15 is passed over, as OFF1 came at 23:00.
INSTANTIATE_TEST_SUITE_P(
    Gaps, PassedOverTest,
    ::testing::Values(
        GapCase{"PastAnOff", 22h + 55min, 23h + 5min, {"1 2 0 0"}}, GapCase{"NothingPassedOver", 20h, 20h + 5min, {}},
        // The tick at `to` fires its own steps; the one at `from` has.
        GapCase{"StepAtToIsTheTicksOwn", 22h + 59min + 50s, 23h, {}}, GapCase{"StepAtFromHasFired", 23h, 23h + 5s, {}},
        GapCase{"PulseStillRunning", 22h + 29min, 22h + 30min + 1s, {"4 4 1000 0"}},
        GapCase{"PulseThatEndedIsOff", 22h + 29min, 22h + 31min, {"4 2 0 0"}},
        GapCase{"BlinkStartsAgain", 21h + 44min, 21h + 45min + 30s, {"3 3 500 500"}},
        GapCase{"OnAndOffPassedOverIsOff", 21h + 44min, 21h + 47min, {"3 2 0 0"}},
        GapCase{"PastMidnight", 23h + 10min - kDay, 5min, {"2 2 0 0"}},
        GapCase{"TwoDays", 10h - 2 * kDay, 10h, {"1 2 0 0", "2 2 0 0", "3 2 0 0", "4 2 0 0"}},
        GapCase{"ADayBeforeTheFirstStep", 18h - kDay, 18h + 45min, {"1 1 0 0", "2 2 0 0", "3 2 0 0", "4 2 0 0"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CatchUp, AFileThatDoesNotLoadArmsNothing) {
  const auto c =
      brevant::timeline::catchUpAt("/nonexistent/sequence.txt", brevant::LocaleForms::fromLocaleName("C"), 12h);
  EXPECT_FALSE(c.loaded);
  EXPECT_TRUE(c.armings.empty());
}

}  // namespace
