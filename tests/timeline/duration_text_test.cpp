// The times the timeline takes on the command line.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "timeline/duration_text.h"

namespace {

using brevant::platform::Ticks;
using namespace std::chrono_literals;

// Runs the two parsers of command line times over tables of texts, one parameterized suite for
// each parser. Both share Case, where nullopt means that the text must be refused.
struct Case {
  const char* text;
  std::optional<Ticks> expected;
};

class Duration : public ::testing::TestWithParam<Case> {};

TEST_P(Duration, Parses) { EXPECT_EQ(brevant::timeline::parseDurationArg(GetParam().text), GetParam().expected); }

// Two fields are hours and minutes, so 0:10 is ten minutes, while a bare number counts seconds.
// Hours may pass 24, but a length of zero is refused. In ticks of 100 ns, 999999999 hours come to
// about 3.6e19, more than a signed 64-bit count can hold.
INSTANTIATE_TEST_SUITE_P(Forms, Duration,
                         ::testing::Values(Case{"90s", 90s}, Case{"10m", 10min}, Case{"2h", 2h}, Case{"1d", 24h},
                                           Case{"45", 45s}, Case{"1:30:00", 90min}, Case{"36:00:00", 36h},
                                           Case{"0:10", 10min}, Case{"0s", std::nullopt}, Case{"", std::nullopt},
                                           Case{"s", std::nullopt}, Case{"5x", std::nullopt}, Case{"-5s", std::nullopt},
                                           Case{"1:5:00", std::nullopt}, Case{"1:00:60", std::nullopt},
                                           Case{"999999999d", std::nullopt}, Case{"999999999:00:00", std::nullopt}));

class TimeOfDay : public ::testing::TestWithParam<Case> {};

TEST_P(TimeOfDay, Parses) { EXPECT_EQ(brevant::timeline::parseTimeOfDayArg(GetParam().text), GetParam().expected); }

// Here zero is valid, as it is midnight, and the day ends before 24:00:00. A fraction needs the
// seconds field and takes up to seven digits: the seventh is worth one tick, and an eighth is
// refused.
INSTANTIATE_TEST_SUITE_P(Forms, TimeOfDay,
                         ::testing::Values(Case{"18:30:00", 18h + 30min}, Case{"6:05", 6h + 5min}, Case{"00:00:00", 0s},
                                           Case{"23:59:59", 24h - 1s}, Case{"0:00:01.25", 1250ms},
                                           Case{"0:00:00.0000001", Ticks(1)}, Case{"0:00.5", std::nullopt},
                                           Case{"0:00:00.", std::nullopt}, Case{"0:00:00.12345678", std::nullopt},
                                           Case{"24:00:00", std::nullopt}, Case{"18", std::nullopt},
                                           Case{"18:30:", std::nullopt}, Case{"1d", std::nullopt}));

}  // namespace
