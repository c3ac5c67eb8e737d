// Small files played through the real run loop and output actions in
// simulated time: what the board receives and when, and every step.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "play_support.h"
#include "sequence/loader.h"

namespace {

using brevant::timeline::TimelineOptions;
using testing_support::closerAt;
using testing_support::playText;
using namespace std::chrono_literals;

std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Case {
  const char* name;
  const char* file;
  TimelineOptions options;
  std::vector<std::string> expected;
};

TimelineOptions byTimer(brevant::platform::Ticks from = 0s) { return {false, from, std::nullopt}; }
TimelineOptions byClock(brevant::platform::Ticks from, brevant::platform::Ticks length) { return {true, from, length}; }

class Timeline : public ::testing::TestWithParam<Case> {};

TEST_P(Timeline, PlaysAsARunWould) {
  EXPECT_EQ(playText(GetParam().file, GetParam().options).lines, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Timeline,
    ::testing::Values(
        // The blink's on phase due at 1200 never comes: the ON step at 1000 re-arms.
        Case{"BlinkCutOffByTheNextStep", "0:00:00, BL1, 300, 300\n0:00:01, ON1\n", byTimer(),
             join({"0 STEP 1 BL 1 300 300", "0 =01", "300 =00", "600 =01", "900 =00", "1000 STEP 2 ON 1", "1000 =01"},
                  join(closerAt(2000, 0x01), {"2000 END ENDED"}))},
        Case{"PulseEndsByItself", "0:00:00, PU2, 1500\n0:00:03, OFF1\n", byTimer(),
             join({"0 STEP 1 PU 2 1500", "0 =02", "1500 =00", "3000 STEP 2 OFF 1", "3000 =00"},
                  join(closerAt(4000), {"4000 END ENDED"}))},
        // A new pulse as the old one ends: the old end does not cut it short.
        Case{"PulseRearmedAsItEnds", "0:00:00, PU1, 1000\n0:00:01, PU1, 1000\n0:00:03, OFF2\n", byTimer(),
             join({"0 STEP 1 PU 1 1000", "0 =01", "1000 STEP 2 PU 1 1000", "1000 =01", "2000 =00", "3000 STEP 3 OFF 2",
                   "3000 =00"},
                  join(closerAt(4000), {"4000 END ENDED"}))},
        // Empty lines count for the line numbers; steps of one second fire in table order.
        Case{"SameSecondInTableOrder", "\n0:00:01, ON2\n\n0:00:01, ON1\n0:00:01, OFF2\n", byTimer(),
             join({"1000 STEP 2 ON 2", "1000 =02", "1000 STEP 4 ON 1", "1000 =03", "1000 STEP 5 OFF 2", "1000 =01"},
                  join(closerAt(2000, 0x01), {"2000 END ENDED"}))},
        Case{"ByClockAcrossMidnight", "23:59:59, ON1\n0:00:01, OFF1\n12:00:00, ON3\n", byClock(23h + 59min + 58s, 5s),
             join({"1000 STEP 1 ON 1", "1000 =01", "3000 STEP 2 OFF 1", "3000 =00"},
                  join(closerAt(5000), {"5000 END STOPPED"}))},
        // The start's time of day is subtracted, and a day added once it wraps.
        Case{"ByTimerAcrossMidnight", "0:00:00, ON1\n0:00:02, OFF1\n", byTimer(23h + 59min + 59s),
             join({"0 STEP 1 ON 1", "0 =01", "2000 STEP 2 OFF 1", "2000 =00"},
                  join(closerAt(3000), {"3000 END ENDED"}))},
        // A fraction of a second never matches: the run goes on until stopped.
        Case{"ByTimerNeverEnding", "0:00:01, ON1\n0:00:02.5, OFF1\n", TimelineOptions{false, 0s, 10s},
             join({"1000 STEP 1 ON 1", "1000 =01"}, join(closerAt(10000, 0x01), {"10000 END STOPPED"}))}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(TimelineDay, ADayByClockFiresEachStepOnceAtItsTimeOfDay) {
  const auto p = playText("18:30:00, ON1\n6:00, BL2, 500, 500\n6:00:02, OFF2\n23:00, OFF1\n",
                          TimelineOptions{true, 0s, std::nullopt});
  std::vector<std::string> steps;
  for (const auto& e : p.events)
    if (e.kind == brevant::timeline::TimelineEvent::Step)
      steps.push_back(std::to_string(std::chrono::duration_cast<std::chrono::seconds>(e.at).count()) + " line " +
                      std::to_string(e.line));
  EXPECT_EQ(steps, (std::vector<std::string>{"21600 line 2", "21602 line 3", "66600 line 1", "82800 line 4"}));
  EXPECT_EQ(p.result.end, brevant::platform::kDay);
  EXPECT_EQ(p.lines.back(), "86400000 END STOPPED");
}

TEST(TimelineReports, CarryTheWholeCardRecordAndPrintAsTheEmulatedTrace) {
  const auto p = playText("0:00:00, ON3\n", TimelineOptions{false, 1s, std::nullopt});
  ASSERT_GE(p.events.size(), 2u);
  const auto& report = p.events[1];
  ASSERT_EQ(report.kind, brevant::timeline::TimelineEvent::Report);
  EXPECT_EQ(brevant::timeline::traceLine(report, 1'000'000'000'000), "1000001000000 0 OUT 00 05 04 00 00 00 00 10 10");
  EXPECT_EQ(brevant::timeline::traceLine(p.events[0], 0), "1000000 0 STEP 0 1 ON 3");
  EXPECT_EQ(brevant::timeline::traceLine(p.events.back(), 0), "2000000 0 END ENDED");
}

// The play's card is a simulation's: the plain lock, and nothing for a crash
// to send to a board that only records.
TEST(TimelineCard, IsASimulationsCard) {
  testing_support::TempDir dir;
  const auto file = dir.path() / "sequence.txt";
  std::ofstream(file, std::ios::binary) << "0:00:00, BL1, 100, 100\n";
  bool sawCard = false, inherits = true;
  brevant::timeline::playTimeline(file, brevant::LocaleForms::fromLocaleName("C"), TimelineOptions{false, 0s, 2s},
                                  [&](const brevant::timeline::TimelineEvent&) {
                                    if (const tamsel::Card* card = tamsel::liveCard()) {
                                      sawCard = true;
                                      inherits = inherits && card->mutCard.inheritsPriority();
                                    }
                                  });
  EXPECT_TRUE(sawCard);
  EXPECT_FALSE(inherits);
}

TEST(TimelineLoad, AFileThatDoesNotLoadIsNotPlayed) {
  const auto p = playText("0:00:00, ON1\n0:00:01, XX9\n", TimelineOptions{});
  EXPECT_FALSE(p.result.load.table);
  EXPECT_EQ(p.result.load.status.text, "Parameter Error at 00:00:01");
  EXPECT_TRUE(p.events.empty());
}

TEST(TimelineLoad, TheLoaderKeepsEachStepsFileLine) {
  const auto locale = brevant::LocaleForms::fromLocaleName("C");
  EXPECT_EQ(brevant::loadSequenceBytes("\r\n\r\n0:00, ON1\r\n\r\n0:01,OFF2\n0:02, PU3, 100", locale).stepLines,
            (std::vector<int>{3, 5, 6}));
  EXPECT_TRUE(brevant::loadSequenceBytes("0:00, ON1\nbad\n0:01, OFF1\n", locale).stepLines.empty());
}

}  // namespace
