// brevant-run --events: the wall time in front of each fired step.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "support/env.h"
#include "timeline/trace_lines.h"
#include "tools/event_line.h"

namespace {

using namespace std::chrono;

// The local time zone for one test; the machine's afterwards.
class InZone : public ::testing::Test {
 protected:
  void use(const char* zone) {
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> saved_ = std::getenv("TZ") ? std::optional<std::string>(std::getenv("TZ")) : std::nullopt;
};

// 2026-12-20 18:30:00 UTC.
const system_clock::time_point kEvening = system_clock::from_time_t(1797791400);

TEST_F(InZone, LocalTimeWithMilliseconds) {
  const struct {
    const char* zone;
    system_clock::duration after;
    const char* text;
  } cases[] = {
      {"UTC0", milliseconds(1), "2026-12-20T18:30:00.001"},
      {"UTC0", microseconds(999999), "2026-12-20T18:30:00.999"},  // cut, not rounded into the next second
      {"CET-1", seconds(5) + milliseconds(250), "2026-12-20T19:30:05.250"},
      {"EST5", hours(6), "2026-12-20T19:30:00.000"},
      {"UTC0", hours(5) + minutes(30), "2026-12-21T00:00:00.000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    use(c.zone);
    EXPECT_EQ(brevant::tools::localTimeText(kEvening + c.after), c.text);
  }
}

// The step as the timeline writes its STEP lines, after the time.
TEST_F(InZone, AnEventIsTheTimeAndTheStep) {
  use("UTC0");
  const struct {
    std::size_t index;
    int line;
    brevant::Action step;
    const char* text;
  } cases[] = {
      {0, 1, {brevant::kOn, 1, 0, 0}, "2026-12-20T18:30:00.000 STEP 0 1 ON 1"},
      {3, 7, {brevant::kBlink, 2, 500, 250}, "2026-12-20T18:30:00.000 STEP 3 7 BL 2 500 250"},
      {12, 40, {brevant::kPulse, 5, 1000, 0}, "2026-12-20T18:30:00.000 STEP 12 40 PU 5 1000"},
      {1, 2, {brevant::kOff, 8, 0, 0}, "2026-12-20T18:30:00.000 STEP 1 2 OFF 8"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(brevant::tools::eventLine(kEvening, brevant::timeline::stepText(c.index, c.line, c.step)), c.text);
  }
}

}  // namespace
