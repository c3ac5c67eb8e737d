// The simulated clock and timers: one timeline, every expiry in time order
// on the sleeping thread, the timer contract's generations, and the end.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "timeline/simulated_time.h"

namespace {

using brevant::platform::StopRequest;
using brevant::platform::Ticks;
using brevant::timeline::SimulatedTime;
using std::chrono::milliseconds;
using std::chrono::seconds;

long long ms(Ticks t) { return std::chrono::duration_cast<milliseconds>(t).count(); }

class SimulatedTimeTest : public ::testing::Test {
 protected:
  SimulatedTime time{seconds(10)};
  std::unique_ptr<brevant::platform::Clock> clock = time.makeClock();
  std::unique_ptr<brevant::platform::TimerFactory> timers = time.makeTimers();
  std::vector<std::string> log;  // "NAME@MS"

  std::unique_ptr<brevant::platform::Timer> oneShot(const std::string& name) {
    return timers->makeOneShot(
        [this, name](std::uint64_t) { log.push_back(name + "@" + std::to_string(ms(time.now()))); });
  }
};

TEST_F(SimulatedTimeTest, ExpiriesRunInTimeOrderTiesInArmingOrder) {
  auto late = oneShot("late"), b = oneShot("b"), a = oneShot("a");
  late->setInterval(900);
  b->setInterval(300);
  a->setInterval(300);
  late->start();
  b->start();  // armed before a, due at the same moment
  a->start();
  time.runUntil(seconds(11));
  EXPECT_EQ(log, (std::vector<std::string>{"b@10300", "a@10300", "late@10900"}));
  EXPECT_EQ(ms(time.now()), 11000);
  time.runUntil(seconds(12));
  EXPECT_EQ(log.size(), 3u) << "a one-shot expires once";
}

TEST_F(SimulatedTimeTest, AHandlerThatArmsAgainKeepsTheChainGoing) {
  std::unique_ptr<brevant::platform::Timer> t;
  t = timers->makeOneShot([&](std::uint64_t) {
    log.push_back(std::to_string(ms(time.now())));
    t->start();
  });
  t->setInterval(400);
  t->start();
  time.runUntil(seconds(11) + milliseconds(201));
  EXPECT_EQ(log, (std::vector<std::string>{"10400", "10800", "11200"}));
}

// What each change to a running one-shot does to its expiry and generation.
struct Change {
  const char* name;
  void (*apply)(brevant::platform::Timer&);
  std::vector<std::string> expected;
};

class TimerChange : public SimulatedTimeTest, public ::testing::WithParamInterface<Change> {};

TEST_P(TimerChange, OnlyTheLatestArmingExpires) {
  std::vector<std::uint64_t> generations;
  std::unique_ptr<brevant::platform::Timer> t = timers->makeOneShot([&](std::uint64_t g) {
    generations.push_back(g);
    log.push_back(std::to_string(ms(time.now())));
  });
  t->setInterval(500);
  t->start();
  time.runUntil(seconds(10) + milliseconds(200));
  GetParam().apply(*t);
  time.runUntil(seconds(12));
  EXPECT_EQ(log, GetParam().expected);
  for (const auto g : generations) EXPECT_EQ(g, t->generation()) << "an expiry leaves the generation";
}

INSTANTIATE_TEST_SUITE_P(
    Changes, TimerChange,
    ::testing::Values(Change{"Nothing", [](brevant::platform::Timer&) {}, {"10500"}},
                      Change{"Stop", [](brevant::platform::Timer& timer) { timer.stop(); }, {}},
                      Change{"Restart", [](brevant::platform::Timer& timer) { timer.start(); }, {"10700"}},
                      // A running one-shot keeps its countdown; the interval is for the next start.
                      Change{"NewInterval", [](brevant::platform::Timer& timer) { timer.setInterval(100); }, {"10500"}},
                      Change{"StopThenStart",
                             [](brevant::platform::Timer& timer) {
                               timer.stop();
                               timer.setInterval(100);
                               timer.start();
                             },
                             {"10300"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(SimulatedTimeTest, SleepRunsTheExpiriesBeforeTheNextSecondOnly) {
  auto early = oneShot("early"), onTheSecond = oneShot("second");
  time.runUntil(seconds(10) + milliseconds(250));
  early->setInterval(700);        // due 10.950
  onTheSecond->setInterval(750);  // due 11.000: after the tick of second 11
  early->start();
  onTheSecond->start();
  StopRequest stop;
  EXPECT_FALSE(clock->sleepUntilNextSecond(stop));
  EXPECT_EQ(log, (std::vector<std::string>{"early@10950"}));
  EXPECT_EQ(clock->now().second(), 11);
  EXPECT_EQ(ms(clock->now().timeOfDay), 11000);
  EXPECT_FALSE(clock->sleepUntilNextSecond(stop));
  EXPECT_EQ(log, (std::vector<std::string>{"early@10950", "second@11000"}));
}

TEST_F(SimulatedTimeTest, TheEndRunsWhatIsDueThenRequestsTheStop) {
  auto t = oneShot("t");
  t->setInterval(600);
  t->start();
  time.endAt(seconds(10) + milliseconds(800));
  StopRequest stop;
  EXPECT_TRUE(clock->sleepUntilNextSecond(stop));
  EXPECT_TRUE(stop.requested());
  EXPECT_TRUE(time.ended());
  EXPECT_EQ(log, (std::vector<std::string>{"t@10600"}));
  EXPECT_EQ(ms(time.now()), 10800);
}

TEST_F(SimulatedTimeTest, TheClockReadsTheTimeOfDayPastMidnight) {
  time.runUntil(brevant::platform::kDay + seconds(5));
  EXPECT_EQ(ms(clock->now().timeOfDay), 5000);
}

TEST_F(SimulatedTimeTest, ARepeatingTimerRearmsAndAShutDownEndsEverything) {
  std::unique_ptr<brevant::platform::Timer> r =
      timers->makeRepeating([&](std::uint64_t) { log.push_back(std::to_string(ms(time.now()))); });
  r->setInterval(300);
  r->start();
  time.runUntil(seconds(11));
  EXPECT_EQ(log, (std::vector<std::string>{"10300", "10600", "10900"}));
  timers->shutdown();
  time.runUntil(seconds(12));
  EXPECT_EQ(log.size(), 3u);
  r->start();
  time.runUntil(seconds(13));
  EXPECT_EQ(log.size(), 3u) << "after the shutdown a timer stays stopped";
}

TEST_F(SimulatedTimeTest, ADestroyedTimerNeverExpires) {
  auto t = oneShot("t");
  t->setInterval(100);
  t->start();
  t.reset();
  time.runUntil(seconds(11));
  EXPECT_TRUE(log.empty());
}

}  // namespace
