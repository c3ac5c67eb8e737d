#include "mqtt/state_store.h"

#include <gtest/gtest.h>

namespace brevant::mqtt {
namespace {

using namespace std::chrono_literals;
using Clock = StateStore::Clock;

class Store : public ::testing::Test {
 protected:
  std::vector<std::string> take(Clock::duration at, std::size_t limit = 100) {
    std::vector<std::string> out;
    for (const auto& m : store.takeDue(t0 + at, limit)) out.push_back(m.topic + "=" + m.payload);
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
