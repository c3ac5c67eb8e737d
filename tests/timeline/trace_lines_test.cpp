// Trace lines as the emulated board's trace writes them, from the widest
// values a run can carry down to the smallest.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "outputs/codes.h"
#include "timeline/trace_lines.h"

namespace {

using brevant::timeline::TimelineEvent;
using namespace std::chrono_literals;

// Builds report, step and end events by hand and compares the text made from them with literal
// trace lines. Rows of both tables, the kinds of event and the times around a whole second, run
// through all three parameterised tests, so one row checks traceLine, appendTraceLine,
// writeTraceLine and a TraceLineWriter together. The remaining tests feed one writer a sequence of
// events chosen to share parts with their neighbours, and check the action and step texts on their
// own.
TimelineEvent report(brevant::platform::Ticks at, std::array<std::uint8_t, 9> bytes) {
  TimelineEvent e;
  e.kind = TimelineEvent::Report;
  e.at = at;
  e.report = bytes;
  return e;
}

// The time is fixed at 2 s, which is why step rows with midnight 0 begin with 2000000. The action
// takes funct before bitNr, the other way round from the parameters here.
TimelineEvent step(std::size_t index, int line, int bitNr, int funct, int t1, int t2) {
  TimelineEvent e;
  e.kind = TimelineEvent::Step;
  e.at = 2s;
  e.index = index;
  e.line = line;
  e.action = {funct, bitNr, t1, t2};
  return e;
}

// 48 h lies beyond one day and must not wrap: it prints as 172800000000 microseconds.
TimelineEvent end(brevant::RunEnd how) {
  TimelineEvent e;
  e.kind = TimelineEvent::End;
  e.at = 48h;
  e.end = how;
  return e;
}

// The event's time is added to midnight, in microseconds, to give the first number of the line:
// 1500us with midnight 1'000'000 gives 1001500. The expected line has no line end; the tests add
// it where the function under test writes one.
struct LineCase {
  const char* name;
  TimelineEvent event;
  std::int64_t midnight;
  int address;
  const char* line;
};

constexpr int kMaxInt = std::numeric_limits<int>::max();
constexpr int kMinInt = std::numeric_limits<int>::min();

class TraceLine : public testing::TestWithParam<LineCase> {};

// traceLine gives the bare line, while appendTraceLine keeps what the string already held and ends
// the line with a newline.
TEST_P(TraceLine, IsTheTraceFormatAndAppendsWithItsEnd) {
  const LineCase& c = GetParam();
  EXPECT_EQ(brevant::timeline::traceLine(c.event, c.midnight, c.address), c.line);
  std::string out = "before\n";
  brevant::timeline::appendTraceLine(out, c.event, c.midnight, c.address);
  EXPECT_EQ(out, std::string("before\n") + c.line + "\n");
}

// Several rows carry values that must not be printed: the 7 and 7 of StepOn, the 99 of the pulse,
// and the 5 and 6 of the unknown action, which shows as a question mark. In StepAtTheWidestValues
// midnight is the 64-bit maximum less 2'000'000, so the 2 s of step() bring the sum exactly to the
// maximum without overflowing.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TraceLine,
    testing::Values(LineCase{"ReportBytesInUpperHexWithLeadingZero",
                             report(1500us, {0x00, 0x05, 0x0A, 0xFF, 0x10, 0x01, 0xAB, 0xC0, 0x7F}), 1'000'000, 3,
                             "1001500 3 OUT 00 05 0A FF 10 01 AB C0 7F"},
                    LineCase{"ReportAtTheWidestTime", report(0s, {}), std::numeric_limits<std::int64_t>::max(), kMaxInt,
                             "9223372036854775807 2147483647 OUT 00 00 00 00 00 00 00 00 00"},
                    LineCase{"ReportBeforeTheEpoch", report(1s, {}), -2'000'000, kMinInt,
                             "-1000000 -2147483648 OUT 00 00 00 00 00 00 00 00 00"},
                    LineCase{"StepOn", step(0, 1, 1, brevant::kOn, 7, 7), 0, 0, "2000000 0 STEP 0 1 ON 1"},
                    LineCase{"StepOff", step(12, 30, 8, brevant::kOff, 0, 0), 0, 0, "2000000 0 STEP 12 30 OFF 8"},
                    LineCase{"StepBlinkWithBothTimes", step(3, 7, 2, brevant::kBlink, 500, 250), 0, 0,
                             "2000000 0 STEP 3 7 BL 2 500 250"},
                    LineCase{"StepPulseWithItsOneTime", step(4, 9, 5, brevant::kPulse, 1000, 99), 0, 0,
                             "2000000 0 STEP 4 9 PU 5 1000"},
                    LineCase{"StepAtTheWidestValues",
                             step(std::numeric_limits<std::size_t>::max(), kMaxInt, kMinInt, brevant::kBlink, kMinInt,
                                  kMaxInt),
                             std::numeric_limits<std::int64_t>::max() - 2'000'000, kMinInt,
                             "9223372036854775807 -2147483648 STEP 18446744073709551615 2147483647 BL -2147483648 "
                             "-2147483648 2147483647"},
                    LineCase{"StepOfAnUnknownAction", step(1, 2, 3, 0, 5, 6), 0, 0, "2000000 0 STEP 1 2 ? 3"},
                    LineCase{"EndByItself", end(brevant::RunEnd::ByItself), 0, 0, "172800000000 0 END ENDED"},
                    LineCase{"EndStopped", end(brevant::RunEnd::Stopped), 0, 0, "172800000000 0 END STOPPED"},
                    LineCase{"EndFailed", end(brevant::RunEnd::Failed), 0, 0, "172800000000 0 END FAILED"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_P(TraceLine, IsWrittenInPlaceWithItsEnd) {
  const LineCase& c = GetParam();
  char room[brevant::timeline::kTraceLineRoom + 2];
  // With two characters more than kTraceLineRoom, this index is the first one past the promised
  // room, so a line one character too long would overwrite the mark.
  room[sizeof room - 2] = '#';
  char* const end = brevant::timeline::writeTraceLine(room, c.event, c.midnight, c.address);
  // The returned pointer is one past the newline, and the string is built from that range, so no
  // terminating zero is needed.
  EXPECT_EQ(std::string(room, end), std::string(c.line) + "\n");
  EXPECT_EQ(room[sizeof room - 2], '#');  // within the room it promises
}

// A writer keeps the digits of the last second: each line is the same
// whether it comes first, after a line of its second or after another's.
TEST_P(TraceLine, AWriterWritesEachLineWhateverCameBefore) {
  const LineCase& c = GetParam();
  brevant::timeline::TraceLineWriter writer(c.midnight, c.address);
  TimelineEvent earlier = c.event;
  // One second less keeps the same six digits after the seconds but changes the seconds. It can
  // also cross zero: 999999us becomes -1us, which prints as -1 with midnight 0.
  earlier.at -= 1s;
  const std::string line = std::string(c.line) + "\n";
  const std::string earlierLine = brevant::timeline::traceLine(earlier, c.midnight, c.address) + "\n";
  // In turn: the first line of a fresh writer, the same event again, a line of another second, and
  // the return to the first. Digits kept wrongly from the line before would show in one of the
  // last three.
  const TimelineEvent* const order[] = {&c.event, &c.event, &earlier, &c.event};
  for (const TimelineEvent* e : order) {
    char room[brevant::timeline::kTraceLineRoom + 2];
    room[sizeof room - 2] = '#';
    char* const end = writer.write(room, *e);
    EXPECT_EQ(std::string(room, end), e == &earlier ? earlierLine : line);
    EXPECT_EQ(room[sizeof room - 2], '#');
  }
}

// The microseconds around a whole second, where the seconds and the six
// digits after them meet.
INSTANTIATE_TEST_SUITE_P(
    Seconds, TraceLine,
    testing::Values(LineCase{"JustBelowASecond", report(999999us, {}), 0, 0, "999999 0 OUT 00 00 00 00 00 00 00 00 00"},
                    LineCase{"AWholeSecond", report(1s, {}), 0, 0, "1000000 0 OUT 00 00 00 00 00 00 00 00 00"},
                    LineCase{"ZerosInsideTheFraction", report(10s + 90us, {}), 1'700'000'000'000'000, 0,
                             "1700000010000090 0 OUT 00 00 00 00 00 00 00 00 00"},
                    LineCase{"EveryDigitOfTheFraction", report(3s + 123456us, {}), 0, 0,
                             "3123456 0 OUT 00 00 00 00 00 00 00 00 00"}),
    [](const auto& c) { return std::string(c.param.name); });

// A writer also keeps the last moment's digits and the last report's
// bytes: a line of the same moment or a report that differs from the last
// in any byte is still its own line.
TEST(TraceLineWriter, EachLineIsItsOwnWhateverItSharesWithTheLast) {
  const std::int64_t midnight = 1'700'000'000'000'000;
  const std::array<std::uint8_t, 9> running{0, 5, 0x81, 0, 0, 0, 0, 16, 16};
  std::vector<TimelineEvent> lines;
  // Each report is the running one with a single byte replaced, so neighbours in the list differ
  // only where the caller wants them to.
  const auto add = [&](std::size_t byte, std::uint8_t value, brevant::platform::Ticks at) {
    auto bytes = running;
    bytes[byte] = value;
    lines.push_back(report(at, bytes));
  };
  for (std::size_t byte = 0; byte < 9; ++byte) {
    add(byte, 0xA5, 5s + 100ms);  // each byte in turn differs from the report before and after
    // Byte 2 of the running report is already 0x81, so this adds the running report unchanged.
    // Every altered report therefore stands between two moments of the same bytes, except the very
    // first, which has nothing before it.
    add(2, 0x81, 5s + 100ms);
  }
  lines.push_back(step(7, 8, 3, brevant::kBlink, 100, 100));  // another kind at the next moment
  // step() sets 2 s, so this report shares its moment with the step before it. The next one
  // repeats its bytes and differs in time alone, by one microsecond.
  add(2, 0x04, 2s);
  add(2, 0x04, 2s + 1us);
  brevant::timeline::TraceLineWriter writer(midnight);
  for (const TimelineEvent& e : lines) {
    char room[brevant::timeline::kTraceLineRoom];
    // The expected text comes from traceLine, which keeps nothing between calls here and is itself
    // held to literal lines by the table tests.
    EXPECT_EQ(std::string(room, writer.write(room, e)), brevant::timeline::traceLine(e, midnight) + "\n");
  }
}

// The pulse's second time is left out here too, and neither text carries a time or an address.
TEST(TraceText, ActionAndStepAloneAsTheEventLinesUseThem) {
  EXPECT_EQ(brevant::timeline::actionText({brevant::kBlink, 2, 500, 250}), "BL 2 500 250");
  EXPECT_EQ(brevant::timeline::stepText(3, 7, {brevant::kPulse, 6, 40, 0}), "STEP 3 7 PU 6 40");
}

}  // namespace
