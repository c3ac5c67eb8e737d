// The board that stops answering is told once, and not after the closing.

#include <gtest/gtest.h>

#include <string>

#include "card/card.h"
#include "support/recording_transport.h"

namespace {

using testing_support::CardFixture;

struct StopCase {
  const char* what;
  bool failReads, failWrites;
  int expectedTold;
};

class StoppedAnswering : public ::testing::TestWithParam<StopCase> {};

TEST_P(StoppedAnswering, IsToldOnceAtTheFirstFailedExchange) {
  const StopCase& c = GetParam();
  CardFixture card;
  card.device.queueRead({0, 1, 0, 2, 3, 4, 0, 5, 0});
  int told = 0;
  card.onBoardStoppedAnswering([&told] { ++told; });
  // The board answers first: nothing to tell.
  ASSERT_EQ(card.VK_Read(), 0);
  ASSERT_EQ(card.VK_Write(5), 0);
  EXPECT_EQ(told, 0);
  card.device.failReads = c.failReads;
  card.device.failWrites = c.failWrites;
  for (int i = 0; i < 3; ++i) {
    card.VK_Read();
    card.VK_Write(5);
  }
  EXPECT_EQ(told, c.expectedTold);
  card.onBoardStoppedAnswering(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, StoppedAnswering,
                         ::testing::Values(StopCase{"ReadsFail", true, false, 1},
                                           StopCase{"WritesFail", false, true, 1}, StopCase{"BothFail", true, true, 1},
                                           StopCase{"BothAnswer", false, false, 0}),
                         [](const auto& row) { return std::string(row.param.what); });

// The poller waits for a report without the card lock and skips the read
// when the wait fails: an unplugged board is seen there first.
TEST(StoppedAnsweringInTheWait, IsToldOnce) {
  CardFixture card;
  int told = 0;
  card.onBoardStoppedAnswering([&told] { ++told; });
  card.device.gateReports();
  card.device.failReads = true;
  for (int i = 0; i < 2; ++i) {
    card.device.reportArrives();
    EXPECT_FALSE(card.waitForInputReport());
  }
  EXPECT_EQ(told, 1);
  card.onBoardStoppedAnswering(nullptr);
}

TEST(StoppedAnsweringAfterClosing, IsNotTold) {
  CardFixture card;
  int told = 0;
  card.onBoardStoppedAnswering([&told] { ++told; });
  card.closeCard();
  card.device.failReads = true;
  card.device.failWrites = true;
  EXPECT_EQ(card.VK_Read(), -1);
  EXPECT_EQ(card.VK_Write(5), -1);
  EXPECT_EQ(told, 0) << "a closed card refuses; the board did not stop answering";
  card.onBoardStoppedAnswering(nullptr);
}

}  // namespace
