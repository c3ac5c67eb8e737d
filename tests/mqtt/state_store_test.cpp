#include "mqtt/state_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace brevant::mqtt {
namespace {

using namespace std::chrono_literals;
using Clock = StateStore::Clock;

class Store : public ::testing::Test {
 protected:
  std::vector<std::string> take(Clock::duration at, std::size_t limit = 100) { return take(store, at, limit); }
  std::vector<std::string> take(StateStore& from, Clock::duration at, std::size_t limit = 100) {
    std::vector<std::string> out;
    for (const auto& m : from.takeDue(t0 + at, limit)) out.push_back(m.topic + "=" + m.payload);
    return out;
  }
  StateStore store{50ms};
  Clock::time_point t0 = Clock::now();
};

TEST_F(Store, SendsInOrderAndOnlyChanges) {
  store.set("o/1", "ON");
  store.set("o/2", "ON");
  store.set("o/1", "ON");
  EXPECT_EQ(take(0ms), (std::vector<std::string>{"o/1=ON", "o/2=ON"}));
  store.set("o/2", "ON");
  EXPECT_TRUE(take(100ms).empty());
  EXPECT_FALSE(store.nextDue());
}

TEST_F(Store, KeepsOneValuePerTopicWithinTheSpacing) {
  store.set("o/1", "ON");
  EXPECT_EQ(take(0ms), (std::vector<std::string>{"o/1=ON"}));
  // A blink faster than the spacing: only its latest state goes, when due.
  store.set("o/1", "OFF");
  store.set("o/1", "ON");
  store.set("o/1", "OFF");
  store.set("o/2", "ON");
  EXPECT_EQ(take(10ms), (std::vector<std::string>{"o/2=ON"}));
  ASSERT_TRUE(store.nextDue());
  EXPECT_EQ(*store.nextDue(), t0 + 50ms);
  EXPECT_TRUE(take(49ms).empty());
  EXPECT_EQ(take(50ms), (std::vector<std::string>{"o/1=OFF"}));
}

// A change undone before the sender got to it still reaches a subscriber,
// in order, as the pair it was: the first unsent value and the newest.
TEST_F(Store, AChangeUndoneBeforeItWentIsStillSeen) {
  struct Case {
    const char* what;
    Clock::duration at;  // of the changes, after OFF went at 0
    std::vector<std::string> changes;
    Clock::duration takenAt;
    std::vector<std::string> sent;
  };
  // clang-format off
  const Case cases[] = {
      {"ON then OFF before a send", 100ms, {"ON", "OFF"},             100ms, {"o/1=ON", "o/1=OFF"}},
      {"within the spacing",         10ms, {"ON", "OFF"},              50ms, {"o/1=ON", "o/1=OFF"}},
      {"many edges: first, newest", 100ms, {"ON", "OFF", "ON", "OFF"}, 100ms, {"o/1=ON", "o/1=OFF"}},
      {"back to the first unsent",  100ms, {"ON", "OFF", "ON"},        100ms, {"o/1=ON"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StateStore s{50ms};
    s.set("o/1", "OFF");
    ASSERT_EQ(take(s, 0ms), (std::vector<std::string>{"o/1=OFF"}));
    for (const auto& v : c.changes) s.set("o/1", v);
    if (c.takenAt > c.at) {
      EXPECT_TRUE(take(s, c.at).empty());
    }
    EXPECT_EQ(take(s, c.takenAt), c.sent);
    EXPECT_EQ(s.value("o/1"), c.changes.back());
    // The pair was the slot's one send: the next change waits for the next slot.
    s.set("o/1", c.changes.back() == "ON" ? "OFF" : "ON");
    EXPECT_TRUE(take(s, c.takenAt + 49ms).empty());
    EXPECT_EQ(take(s, c.takenAt + 50ms).size(), 1u);
  }
}

TEST_F(Store, APairCutByTheLimitEndsAtTheNextTake) {
  store.set("o/1", "OFF");
  take(0ms);
  store.set("o/1", "ON");
  store.set("o/1", "OFF");
  store.set("o/2", "ON");
  EXPECT_EQ(take(100ms, 1), (std::vector<std::string>{"o/1=ON"}));
  ASSERT_TRUE(store.nextDue());
  EXPECT_LE(*store.nextDue(), t0 + 100ms);  // due now
  EXPECT_EQ(take(100ms, 1), (std::vector<std::string>{"o/1=OFF"}));
  EXPECT_EQ(take(100ms, 1), (std::vector<std::string>{"o/2=ON"}));
  // A new connection sends what stands, not the pair.
  store.set("o/1", "ON");
  store.set("o/1", "OFF");
  store.resendAll();
  const auto all = take(101ms);
  EXPECT_EQ(std::count(all.begin(), all.end(), "o/1=OFF"), 1);
  EXPECT_EQ(std::count(all.begin(), all.end(), "o/1=ON"), 0);
}

TEST_F(Store, TakesNoMoreThanTheLimitAndResendsAll) {
  for (int n = 1; n <= 5; ++n) store.set("o/" + std::to_string(n), "ON");
  EXPECT_EQ(take(0ms, 2).size(), 2u);
  EXPECT_EQ(take(0ms, 100).size(), 3u);
  store.set("o/1", "OFF");
  store.resendAll();  // a new connection: everything as it stands, at once
  const auto all = take(1ms);
  EXPECT_EQ(all.size(), 5u);
  EXPECT_NE(std::find(all.begin(), all.end(), "o/1=OFF"), all.end());
  EXPECT_EQ(store.value("o/1"), "OFF");
}

TEST_F(Store, TellsTheSenderOfEachChange) {
  int told = 0;
  store.setNotifier([&] { ++told; });
  store.set("a", "1");
  store.set("a", "1");
  store.set("a", "2");
  EXPECT_EQ(told, 2);
  const auto sw = store.addSwitch("s", "OFF", "ON");
  store.setSwitch(sw, false);
  store.setSwitch(sw, true);
  EXPECT_EQ(told, 4);
}

// A switch, changed without the lock, leaves a subscriber what set() on a
// plain topic would have: every history of up to seven changes, looks
// (30 ms apart, the spacing 50 ms) and new connections.
TEST(StoreSwitch, SendsWhatSetWould) {
  const auto t0 = Clock::now();
  for (int length = 1; length <= 7; ++length) {
    int histories = 1;
    for (int i = 0; i < length; ++i) histories *= 4;
    for (int h = 0; h < histories; ++h) {
      StateStore store{50ms};
      const auto sw = store.addSwitch("s", "OFF", "ON");
      store.set("p", "OFF");
      auto at = t0;
      std::vector<std::string> viaSwitch, viaSet;
      const auto look = [&] {
        for (const auto& m : store.takeDue(at, 100)) (m.topic == "s" ? viaSwitch : viaSet).push_back(m.payload);
        at += 30ms;
      };
      look();
      std::string history;
      for (int i = 0, code = h; i < length; ++i, code /= 4) {
        switch (code % 4) {
          case 0:
          case 1:
            store.setSwitch(sw, code % 4 == 1);
            store.set("p", onOff(code % 4 == 1));
            history += code % 4 == 1 ? " ON" : " OFF";
            break;
          case 2:
            look();
            history += " look";
            break;
          default:
            store.resendAll();
            history += " resend";
        }
      }
      for (int i = 0; i < 3; ++i) look();  // past the spacing: all sent
      ASSERT_EQ(viaSwitch, viaSet) << history;
      ASSERT_EQ(store.value("s"), store.value("p")) << history;
    }
  }
}

// Switched on one thread while the sender looks on another: no change is
// lost between the two, and each message the sender takes is a change.
TEST(StoreSwitch, LosesNoChangeToALookMeanwhile) {
  StateStore store{0ms};
  const auto sw = store.addSwitch("s", "OFF", "ON");
  std::atomic<bool> done{false};
  std::vector<std::string> sent;
  std::thread sender([&] {
    while (!done)
      for (const auto& m : store.takeDue(Clock::now(), 100)) sent.push_back(m.payload);
  });
  int lost = 0;
  for (int i = 1; i <= 100000; ++i) {
    store.setSwitch(sw, i % 2 == 1);
    lost += store.value("s") != onOff(i % 2 == 1);
  }
  done = true;
  sender.join();
  for (const auto& m : store.takeDue(Clock::now(), 100)) sent.push_back(m.payload);
  EXPECT_EQ(lost, 0);
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent.back(), "OFF");
  EXPECT_EQ(std::adjacent_find(sent.begin(), sent.end()), sent.end()) << "the same value sent twice running";
}

}  // namespace
}  // namespace brevant::mqtt
