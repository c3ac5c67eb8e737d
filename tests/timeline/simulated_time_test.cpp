// The simulated clock and timers: one timeline, every expiry in time order
// on the sleeping thread, the timer contract's generations, and the end.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "timeline/simulated_time.h"

namespace {

using brevant::platform::StopRequest;
using brevant::platform::Ticks;
using brevant::timeline::SimulatedTime;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Checks simulated time by arming timers and letting the time run, either with runUntil or with
// the clock's sleepUntilNextSecond. The handlers run inside those calls and write to log, which
// the tests then compare as text. The fixture starts at 10 s and moments count from zero, so an
// expiry 300 ms after the start shows as 10300. Two parameterized suites arm their timers the same
// way for each row, apply the row's change while they run, and compare what still expires.
long long ms(Ticks t) { return std::chrono::duration_cast<milliseconds>(t).count(); }

class SimulatedTimeTest : public ::testing::Test {
 protected:
  // Declared first, so that it is built before the clock and timers made from it and destroyed
  // after them.
  SimulatedTime time{seconds(10)};
  std::unique_ptr<brevant::platform::Clock> clock = time.makeClock();
  std::unique_ptr<brevant::platform::TimerFactory> timers = time.makeTimers();
  std::vector<std::string> log;  // "NAME@MS"

  // The handler copies the name, as it runs long after this call has returned. It reads now() at
  // the expiry, so the log shows the moment the timer was due and not the target of runUntil.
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
  // Armed first but due last: the due time decides, and the arming order only breaks ties.
  late->start();
  b->start();  // armed before a, due at the same moment
  a->start();
  time.runUntil(seconds(11));
  EXPECT_EQ(log, (std::vector<std::string>{"b@10300", "a@10300", "late@10900"}));
  // The time goes on to the target after the last expiry.
  EXPECT_EQ(ms(time.now()), 11000);
  time.runUntil(seconds(12));
  EXPECT_EQ(log.size(), 3u) << "a one-shot expires once";
}

TEST_F(SimulatedTimeTest, AHandlerThatArmsAgainKeepsTheChainGoing) {
  // Declared before it is assigned, because the handler refers to t in order to start it again.
  std::unique_ptr<brevant::platform::Timer> t;
  t = timers->makeOneShot([&](std::uint64_t) {
    log.push_back(std::to_string(ms(time.now())));
    // Counts from the expiry being handled, so the next one is 400 ms after it, and a single
    // runUntil goes through the whole chain.
    t->start();
  });
  t->setInterval(400);
  t->start();
  // Just past the third expiry at 11.200, and well before a fourth at 11.600.
  time.runUntil(seconds(11) + milliseconds(201));
  EXPECT_EQ(log, (std::vector<std::string>{"10400", "10800", "11200"}));
}

// What each change to a running one-shot does to its expiry and generation.
struct Change {
  const char* name;
  // A plain function pointer, so the lambdas in the rows can capture nothing and work on the timer
  // they are given.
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
  // The change comes at 10.200, with 300 ms of the 500 still to go.
  GetParam().apply(*t);
  time.runUntil(seconds(12));
  EXPECT_EQ(log, GetParam().expected);
  // The handler was given the generation of the arming that expired, and the timer must still show
  // the same one after the run. Where nothing expires, the loop has nothing to check.
  for (const auto g : generations) EXPECT_EQ(g, t->generation()) << "an expiry leaves the generation";
}

// The times follow from the change at 10.200: a restart gives 10.200 + 500 ms, and a stop, a new
// interval and a start give 10.200 + 100 ms.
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
                               // Set before the start, which is when the interval is taken up.
                               timer.setInterval(100);
                               timer.start();
                             },
                             {"10300"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(SimulatedTimeTest, SleepRunsTheExpiriesBeforeTheNextSecondOnly) {
  auto early = oneShot("early"), onTheSecond = oneShot("second");
  // Nothing is armed yet, so this only moves the start of both countdowns to 10.250.
  time.runUntil(seconds(10) + milliseconds(250));
  early->setInterval(700);        // due 10.950
  onTheSecond->setInterval(750);  // due 11.000: after the tick of second 11
  early->start();
  onTheSecond->start();
  StopRequest stop;
  // False means that no stop was requested. The sleep ends at 11.000 and leaves the expiry due at
  // that very moment for later.
  EXPECT_FALSE(clock->sleepUntilNextSecond(stop));
  EXPECT_EQ(log, (std::vector<std::string>{"early@10950"}));
  EXPECT_EQ(clock->now().second(), 11);
  EXPECT_EQ(ms(clock->now().timeOfDay), 11000);
  // The waiting expiry runs in this sleep, still at 11000, so a loop handles the tick of a second
  // before the timers due on it.
  EXPECT_FALSE(clock->sleepUntilNextSecond(stop));
  EXPECT_EQ(log, (std::vector<std::string>{"early@10950", "second@11000"}));
}

TEST_F(SimulatedTimeTest, TheEndRunsWhatIsDueThenRequestsTheStop) {
  auto t = oneShot("t");
  t->setInterval(600);
  t->start();
  // The end lies before the next full second, so the sleep has to break off at 10.800 instead of
  // going on to 11.000.
  time.endAt(seconds(10) + milliseconds(800));
  StopRequest stop;
  // The expiry at 10.600 still runs during this sleep, ahead of the stop.
  EXPECT_TRUE(clock->sleepUntilNextSecond(stop));
  EXPECT_TRUE(stop.requested());
  EXPECT_TRUE(time.ended());
  EXPECT_EQ(log, (std::vector<std::string>{"t@10600"}));
  EXPECT_EQ(ms(time.now()), 10800);
}

TEST_F(SimulatedTimeTest, TheClockReadsTheTimeOfDayPastMidnight) {
  // runUntil takes a moment counted from zero and may pass a day; only the clock's timeOfDay
  // wraps, here to 5 s.
  time.runUntil(brevant::platform::kDay + seconds(5));
  EXPECT_EQ(ms(clock->now().timeOfDay), 5000);
}

TEST_F(SimulatedTimeTest, ARepeatingTimerRearmsAndAShutDownEndsEverything) {
  std::unique_ptr<brevant::platform::Timer> r =
      timers->makeRepeating([&](std::uint64_t) { log.push_back(std::to_string(ms(time.now()))); });
  r->setInterval(300);
  r->start();
  // Stops between two expiries: the next is due at 11.200 and still pending when the shutdown
  // comes.
  time.runUntil(seconds(11));
  EXPECT_EQ(log, (std::vector<std::string>{"10300", "10600", "10900"}));
  timers->shutdown();
  time.runUntil(seconds(12));
  EXPECT_EQ(log.size(), 3u);
  // Not even a new start brings the timer back.
  r->start();
  time.runUntil(seconds(13));
  EXPECT_EQ(log.size(), 3u) << "after the shutdown a timer stays stopped";
}

// Timers a, b and c, all armed at 10.000 (a 300 ms, b 500, c 700), then
// changed at 10.100 as each row says: a timer armed again expires once, at
// its new time, and among those due at one moment in the order last armed.
struct Rearm {
  const char* name;
  void (*change)(brevant::platform::Timer& a, brevant::platform::Timer& b, brevant::platform::Timer& c);
  std::vector<std::string> expected;
};

// GoogleTest finds this by the type of the parameter and prints the row's name, where it would
// otherwise print the raw bytes of the struct.
void PrintTo(const Rearm& r, std::ostream* os) { *os << r.name; }

class Rearming : public SimulatedTimeTest, public ::testing::WithParamInterface<Rearm> {};

TEST_P(Rearming, EachTimerExpiresOnceAtItsLatestTime) {
  auto a = oneShot("a"), b = oneShot("b"), c = oneShot("c");
  a->setInterval(300);
  b->setInterval(500);
  c->setInterval(700);
  // All three are armed at the same moment in the order a, b, c, the order that a row's later
  // start changes.
  for (auto* t : {a.get(), b.get(), c.get()}) t->start();
  time.runUntil(seconds(10) + milliseconds(100));
  // Runs at 10.100, and new countdowns start there: an interval of 900 ms ends at 11.000, and one
  // of 400 ms at 10.500, the moment b was already due.
  GetParam().change(*a, *b, *c);
  time.runUntil(seconds(12));
  EXPECT_EQ(log, GetParam().expected);
}

using T = brevant::platform::Timer;
INSTANTIATE_TEST_SUITE_P(Changes, Rearming,
                         ::testing::Values(Rearm{"Unchanged", [](T&, T&, T&) {}, {"a@10300", "b@10500", "c@10700"}},
                                           // Past the others, to the back.
                                           Rearm{"FirstToLast",
                                                 [](T& a, T&, T&) {
                                                   a.setInterval(900);
                                                   a.start();
                                                 },
                                                 {"b@10500", "c@10700", "a@11000"}},
                                           // Past the others, to the front.
                                           Rearm{"LastToFirst",
                                                 [](T&, T&, T& c) {
                                                   c.setInterval(100);
                                                   c.start();
                                                 },
                                                 {"c@10200", "a@10300", "b@10500"}},
                                           // Onto another's moment: after it, armed later.
                                           Rearm{"OntoATie",
                                                 [](T& a, T&, T&) {
                                                   a.setInterval(400);
                                                   a.start();
                                                 },
                                                 {"b@10500", "a@10500", "c@10700"}},
                                           Rearm{"TwiceOverTies",
                                                 [](T& a, T& b, T& c) {
                                                   c.setInterval(400);
                                                   c.start();  // due with b, after it
                                                   b.setInterval(400);
                                                   b.start();  // now after c
                                                   // Stopped for good, so a is missing from the
                                                   // expected list.
                                                   a.stop();
                                                 },
                                                 {"c@10500", "b@10500"}},
                                           // Stopped, then armed again, past its old moment.
                                           Rearm{"StopThenRearm",
                                                 [](T& a, T& b, T&) {
                                                   b.stop();
                                                   a.stop();
                                                   b.setInterval(100);
                                                   b.start();
                                                   // a still has its 300 ms from before the stop, so it
                                                   // is due at 10.100 + 300 ms, which is 10.400.
                                                   a.start();
                                                 },
                                                 {"b@10200", "a@10400", "c@10700"}}),
                         [](const auto& row) { return std::string(row.param.name); });

// Every call of the timeline and its timers from inside a handler, as a
// handler of the program may make them: none waits for the running thread.
TEST_F(SimulatedTimeTest, AHandlerMayUseTheTimelineAndItsTimers) {
  // made is kept outside the handler, since a timer destroyed when the handler returns would not
  // expire.
  std::unique_ptr<brevant::platform::Timer> other = oneShot("other"), made;
  std::unique_ptr<brevant::platform::Timer> t = timers->makeOneShot([&](std::uint64_t) {
    log.push_back("t@" + std::to_string(ms(time.now())));
    made = oneShot("made");
    made->setInterval(100);
    made->start();
    other->setInterval(50);
    other->startFrom(other->deadline());  // long past: from now
    // Drops the arming by startFrom, so the logged 10250 comes from the plain start that follows:
    // 10.200 + 50 ms.
    other->stop();
    other->start();
    EXPECT_FALSE(time.ended());
    // The loop below ends only through this, as nothing else requests its stop.
    time.endAt(seconds(11));
  });
  t->setInterval(200);
  t->start();
  // Runs on a second thread so that this one can give up on a handler that hangs.
  auto done = std::async(std::launch::async, [&] {
    StopRequest stop;
    while (!clock->sleepUntilNextSecond(stop)) {
    }
  });
  // The limit is in real time. Returning from the test would not help against a hang, because the
  // destructor of a future from std::async waits for its thread.
  if (done.wait_for(seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "a handler's call waited for itself";
    std::abort();  // the thread is stuck on the timeline that would go now
  }
  EXPECT_TRUE(time.ended());
  // The other thread has finished by now, so log can be read without a lock.
  EXPECT_EQ(log, (std::vector<std::string>{"t@10200", "other@10250", "made@10300"}));
}

TEST_F(SimulatedTimeTest, ADestroyedTimerNeverExpires) {
  auto t = oneShot("t");
  t->setInterval(100);
  t->start();
  // Destroyed while armed, 100 ms before its expiry would be due. The run below goes past that
  // moment.
  t.reset();
  time.runUntil(seconds(11));
  EXPECT_TRUE(log.empty());
}

}  // namespace
