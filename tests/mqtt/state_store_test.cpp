#include "mqtt/state_store.h"

#include <gtest/gtest.h>

#include <algorithm>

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
}

}  // namespace
}  // namespace brevant::mqtt
