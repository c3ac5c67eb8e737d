// The local clock of a virtual date across both changes of daylight saving
// in Berlin, and a timeline by clock played on those nights.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

#include "play_support.h"
#include "timeline/local_day.h"

namespace {

using brevant::platform::Ticks;
using brevant::timeline::LocalDay;
using brevant::timeline::TimelineOptions;
using namespace std::chrono_literals;

// Unix seconds of local midnight in Berlin: 2026-03-29 (23 hours long) and
// 2026-10-25 (25 hours long).
constexpr std::int64_t kSpring = 1774738800, kAutumn = 1792879200;

class Berlin : public ::testing::Test {
 protected:
#ifdef _WIN32
  // The C runtime knows no zone by its IANA name; the end-to-end tests and
  // the native build cover these.
  void SetUp() override { GTEST_SKIP() << "no Europe/Berlin in this C runtime"; }
#else
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) saved_ = tz, hadTz_ = true;
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    if (LocalDay(kSpring).clockAt(2h) != 3h) GTEST_SKIP() << "no time zone data for Europe/Berlin";
  }
  void TearDown() override {
    if (hadTz_)
      setenv("TZ", saved_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
#endif

 private:
  std::string saved_;
  bool hadTz_ = false;
};

TEST_F(Berlin, TheClockFollowsTheOffsetOfTheDate) {
  struct Case {
    std::int64_t midnight;
    Ticks elapsed, reads;
  } cases[] = {
      {kSpring, 1h + 59min + 59s, 1h + 59min + 59s},
      {kSpring, 2h, 3h},                    // 02:00 CET is 03:00 CEST
      {kSpring, 23h + 500ms, 24h + 500ms},  // the next midnight, the fraction kept
      {kAutumn, 2h + 59min + 59s, 2h + 59min + 59s},
      {kAutumn, 3h, 2h},  // back to 02:00, now CET
      {kAutumn, 3h + 30min, 2h + 30min},
      {kAutumn, 25h, 24h},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LocalDay(c.midnight).clockAt(c.elapsed), c.reads) << c.midnight << " + " << c.elapsed.count();
}

TEST_F(Berlin, ATimeOfDayIsItsFirstMomentOnTheDay) {
  struct Case {
    std::int64_t midnight;
    int day;
    Ticks timeOfDay, elapsed;
  } cases[] = {
      {kSpring, 0, 1h + 59min + 57s, 1h + 59min + 57s},
      {kSpring, 0, 3h, 2h},
      {kSpring, 0, 2h + 30min, 2h},  // skipped: where the skip ends
      {kSpring, 1, 0s, 23h},
      {kAutumn, 0, 2h + 30min + 250ms, 2h + 30min + 250ms},  // comes twice: the first
      {kAutumn, 0, 3h, 4h},
      {kAutumn, 1, 0s, 25h},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LocalDay(c.midnight).elapsedAt(c.day, c.timeOfDay), c.elapsed)
        << c.midnight << " day " << c.day << " at " << c.timeOfDay.count();
}

testing_support::Played playByClock(const std::string& text, std::int64_t midnight, Ticks from,
                                    std::optional<Ticks> length) {
  return testing_support::playText(text, TimelineOptions{true, from, length}, LocalDay(midnight));
}

std::vector<std::string> steps(const testing_support::Played& p) {
  std::vector<std::string> out;
  for (const auto& e : p.events)
    if (e.kind == brevant::timeline::TimelineEvent::Step)
      out.push_back(std::to_string(std::chrono::floor<std::chrono::seconds>(e.at).count()) + " line " +
                    std::to_string(e.line));
  return out;
}

TEST_F(Berlin, ARunByClockFollowsTheChangeAsTheWallClockDoes) {
  // Spring: 02:00:00 never comes, 03:00:00 comes an hour after 02:00 CET.
  const auto spring =
      playByClock("01:59:59, ON1\n02:00:00, ON2\n03:00:00, ON3\n03:00:01, ON4\n", kSpring, 1h + 59min + 57s, 6s);
  EXPECT_EQ(steps(spring), (std::vector<std::string>{"7199 line 1", "7200 line 3", "7201 line 4"}));
  // Autumn: 02:30:00 twice, an hour apart.
  const auto autumn = playByClock("02:30:00, ON1\n02:30:01, OFF1\n", kAutumn, 2h + 29min + 58s, 1h + 5s);
  EXPECT_EQ(steps(autumn), (std::vector<std::string>{"9000 line 1", "9001 line 2", "12600 line 1", "12601 line 2"}));
}

TEST_F(Berlin, ADayByClockIsADayOfTheClock) {
  for (const auto& [midnight, hours] : {std::pair{kSpring, 23}, std::pair{kAutumn, 25}}) {
    const auto p = playByClock("00:00:00, ON1\n23:59:59, OFF1\n", midnight, 0s, std::nullopt);
    EXPECT_EQ(p.result.end - p.result.start, Ticks(std::chrono::hours(hours))) << midnight;
    EXPECT_EQ(steps(p).size(), 2u) << "each step once: " << midnight;
  }
}

}  // namespace
