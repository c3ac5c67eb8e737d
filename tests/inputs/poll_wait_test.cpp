// A poll tick waits for the board without the card lock: a report written
// while the read is still waiting goes out at once, and the read then takes
// the report that arrived.

#include <gtest/gtest.h>

#include <thread>

#include "card/card.h"
#include "inputs/log_writer.h"
#include "inputs/poller.h"
#include "inputs/temp_dir.h"
#include "support/manual_timers.h"
#include "support/recording_transport.h"

namespace brevant {
namespace {

const testing_support::Bytes kReport = {0x00, 0x11, 0x7F, 0x80, 0xFF, 0x34, 0x12, 0x00, 0x01};

class PollWait : public ::testing::Test {
 protected:
  PollWait() {
    card.device.queueRead(kReport);
    card.device.gateReports();
  }
  testing_support::CardFixture card;
  testing_support::ManualTimerFactory timers;
  testing_support::TempDir dir;
  InputPoller poller{timers, showNothing(), 100, dir.str()};
};

TEST_F(PollWait, AWriteWhileTheReadWaitsForTheBoardIsNotHeldUp) {
  std::thread tick([&] { poller.tmrDoInputsElapsed(); });
  ASSERT_TRUE(card.device.waitUntilWaiting());

  // What an output switch does, on this thread, while the tick waits.
  const bool lockFree = tamsel::mutCard.try_lock();
  if (lockFree) {
    tamsel::_card.digOuts = 0x04;
    tamsel::vk::VK_Write(5);
    tamsel::mutCard.unlock();
  }
  card.device.reportArrives();
  tick.join();

  EXPECT_TRUE(lockFree);
  EXPECT_EQ(card.device.log(), (std::vector<std::string>{"write", "read"}));
  EXPECT_EQ(tamsel::_card.ctr1, 4660);  // the read took the report that arrived
  EXPECT_EQ(testing_support::readFile(dir.path() / "CARD0-INS.txt"),
            logFileText(InputReading{0x11, 4660, 256, 128, 255}));
}

TEST_F(PollWait, AWaitThatFailsEndsTheTickWithoutTakingTheLockOrWriting) {
  card.device.failReads = true;
  std::thread tick([&] { poller.tmrDoInputsElapsed(); });
  ASSERT_TRUE(card.device.waitUntilWaiting());
  card.device.reportArrives();
  tick.join();
  EXPECT_TRUE(card.device.log().empty());  // no read was tried
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "CARD0-INS.txt"));
}

TEST(InputReportWait, OnlyAnOpenCardWithABoardIsWaitedFor) {
  testing_support::CardFixture card;
  EXPECT_TRUE(tamsel::waitForInputReport());
  tamsel::_card.handle = nullptr;
  EXPECT_FALSE(tamsel::waitForInputReport());
  tamsel::_card.handle = &card.device;
  tamsel::closeCard();
  EXPECT_FALSE(tamsel::waitForInputReport());
  EXPECT_EQ(tamsel::vk::VK_Read(), -1);  // the closed card still refuses reads
}

}  // namespace
}  // namespace brevant
