/*
 * Checks the reading of command payloads from MQTT: good ones become a Command, others a refusal
 * with a reason. It also covers the way back to text and the form in which a payload is shown in
 * messages.
 */
#include "mqtt/command.h"

#include <gtest/gtest.h>

namespace brevant::mqtt {
namespace {

struct Good {
  const char* payload;
  Command want;
};

TEST(Command, ReadsEveryCommand) {
  const Good cases[] = {
      {"RUN_BY_CLOCK", {CommandKind::RunByClock}},
      {"run_by_timer", {CommandKind::RunByTimer}},
      {"  Stop ", {CommandKind::Stop}},
      {"ALL_OFF\r\n", {CommandKind::AllOff}},
      {"RESET_COUNTER 2", {CommandKind::ResetCounter, 2}},
      {"TEST_OUTPUT 8", {CommandKind::TestOutput, 8, kDefaultTestSeconds}},
      {"test_output 1  60", {CommandKind::TestOutput, 1, 60}},
  };
  for (const auto& c : cases) {
    const ParsedCommand p = parseCommand(c.payload);
    ASSERT_TRUE(p.command) << c.payload << ": " << p.refusal;
    EXPECT_EQ(*p.command, c.want) << c.payload;
    // The text written for a command must read back as the same command, whatever spelling it came
    // from: "  Stop " and "STOP" end up equal.
    EXPECT_EQ(parseCommand(commandText(*p.command)).command, p.command) << c.payload;
  }
}

TEST(Command, RefusesWhatIsNotACommand) {
  // Held as std::string because one case has a NUL inside, where a C string would end and pass as
  // a plain STOP. The numbers sit just outside the ranges: counter 3, outputs 0 and 9, 0 and 61
  // seconds. The long run of spaces before STOP would be valid once trimmed, so the size limit has
  // to count the raw bytes.
  const std::string cases[] = {"",
                               "   ",
                               "RUN",
                               "STOP NOW",
                               "RESET_COUNTER",
                               "RESET_COUNTER 3",
                               "RESET_COUNTER 01",
                               "TEST_OUTPUT 0",
                               "TEST_OUTPUT 9",
                               "TEST_OUTPUT 1 61",
                               "TEST_OUTPUT 1 0",
                               "TEST_OUTPUT 1 -5",
                               "TEST_OUTPUT 1 5 5",
                               "TEST_OUTPUT +1",
                               "TEST_OUTPUT 1\t5",
                               std::string("STOP\0", 5),
                               "ST\xc3\x96P",
                               "{\"cmd\":\"STOP\"}",
                               std::string(kMaxCommandBytes + 1, ' ') + "STOP",
                               std::string(100000, 'A'),
                               "TEST_OUTPUT 99999999999999999999"};
  for (const auto& c : cases) {
    const ParsedCommand p = parseCommand(c);
    EXPECT_FALSE(p.command) << shownPayload(c);
    EXPECT_FALSE(p.refusal.empty()) << shownPayload(c);
  }
}

TEST(Command, ShowsAPayloadSafely) {
  EXPECT_EQ(shownPayload("STOP"), "STOP");
  // The length is given so that the NUL counts; it and the newline each show as "?".
  EXPECT_EQ(shownPayload(std::string("A\nB\0C", 5)), "A?B?C");
  EXPECT_EQ(shownPayload(std::string(40, 'x')), std::string(32, 'x') + "...");
}

}  // namespace
}  // namespace brevant::mqtt
