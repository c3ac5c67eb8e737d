// brevant-run --list against a scripted bus: what each board is told to be,
// and the hint that goes with a refusal.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "card/board.h"
#include "platform/instance_lock.h"
#include "support/env.h"
#include "support/recording_transport.h"
#include "tools/board_list.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

using brevant::tools::boardListLines;
using brevant::tools::listBoards;
using Lines = std::vector<std::string>;

// Lists boards from a scripted bus put in place of the real transport, with the card locks kept in
// a temporary runtime folder. The fixture sets up both before each test and takes them away
// afterwards. A test scripts the devices, the refused paths or a failing enumeration, calls
// listBoards, and then checks the fields of the list or the lines boardListLines makes from it.
tamsel::HidDeviceInfo board(const std::string& path, int address) {
  return {path, tamsel::kVendorId, tamsel::productId(address), true};
}

// A runtime folder of our own, so no other test's card lock is seen, and
// the scripted bus as the transport.
class BoardListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("board-list-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    setenv("XDG_RUNTIME_DIR", dir_.string().c_str(), 1);
    unsetenv("BREVANT_EMULATED_CARDS");
    auto t = std::make_unique<testing_support::ScriptedTransport>();
    // The raw pointer is taken before ownership moves to the transport setting, so that tests can
    // still script the bus. It must not be used once TearDown has replaced the transport.
    bus = t.get();
    tamsel::setTransport(std::move(t));
  }
  void TearDown() override {
    tamsel::setTransport(nullptr);
    unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(dir_);
  }
  testing_support::ScriptedTransport* bus = nullptr;
  std::filesystem::path dir_;
};

TEST_F(BoardListTest, EachBoardByAddressWithWhatStandsInItsWay) {
  struct Case {
    const char* what;
    std::vector<tamsel::HidDeviceInfo> devices;
    std::vector<std::string> refused;
    Lines lines;
  };
  // An identified device of another vendor is passed over without ending the search, unlike an
  // interface that could not be identified.
  const tamsel::HidDeviceInfo mouse{"/dev/hidraw0", 0x046d, 0xc077, true};
  // Boards are ordered by address alone, and those sharing one keep their bus order: /dev/hidraw7
  // stays before /dev/hidraw3 at address 2. In the last case the board at /dev/hidraw4 is missing
  // from the lines because it comes after the unidentified interface.
  const Case cases[] = {
      {"none", {mouse}, {}, {"No K8055 board at the addresses 0 to 3."}},
      {"by address, not bus order",
       {board("/dev/hidraw5", 3), mouse, board("/dev/hidraw2", 1)},
       {},
       {"address 1: /dev/hidraw2, may be opened, driven by no copy of this program",
        "address 3: /dev/hidraw5, may be opened, driven by no copy of this program"}},
      {"refused by its permissions: the udev hint",
       {board("/dev/hidraw2", 0)},
       {"/dev/hidraw2"},
       {"address 0: /dev/hidraw2, cannot be opened (permission denied), driven by no copy of this program",
        "On Linux, the udev rule in the README grants your user access to the board."}},
      {"two boards at one address: both, the first is the one used",
       {board("/dev/hidraw7", 2), board("/dev/hidraw3", 2)},
       {},
       {"address 2: /dev/hidraw7, may be opened, driven by no copy of this program",
        "address 2: /dev/hidraw3, may be opened, driven by no copy of this program"}},
      {"an unidentified interface ends the search",
       {board("/dev/hidraw1", 1), {"/dev/hidraw9", 0, 0, false}, board("/dev/hidraw4", 2)},
       {},
       {"address 1: /dev/hidraw1, may be opened, driven by no copy of this program",
        "A HID device could not be identified; no board after it is opened."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // One bus serves all the cases, so both lists are replaced each time, even by empty ones;
    // otherwise a refusal would carry over.
    bus->devices = c.devices;
    bus->refused = c.refused;
    const auto list = listBoards();
    EXPECT_EQ(boardListLines(list), c.lines);
  }
}

TEST_F(BoardListTest, ADrivenBoardIsNotOpenedAndNoLockIsKept) {
  bus->devices = {board("emulated:0", 0), board("emulated:1", 1)};
  brevant::platform::CardLock driver;
  ASSERT_EQ(driver.acquire(1), brevant::platform::InstanceLock::Acquired);
  const auto list = listBoards();
  ASSERT_EQ(list.boards.size(), 2u);
#ifdef _WIN32
  EXPECT_EQ(list.boards[1].driver, "another copy");
#else
  // This very process, by the lock file it holds.
  EXPECT_NE(list.boards[1].driver.find("(pid " + std::to_string(::getpid()) + ")"), std::string::npos)
      << list.boards[1].driver;
#endif
  EXPECT_EQ(list.boards[0].driver, "");
  // A driven board counts as one that may be opened, although the next check shows that no opening
  // was tried.
  EXPECT_TRUE(list.boards[1].mayOpen);
  EXPECT_EQ(bus->opened, Lines{"emulated:0"});  // the driven board untouched
  // The lock has to go before the loop, or the attempt on address 1 would meet this test's own
  // lock instead of one left by the listing.
  driver.release();
  // The listing left both boards free for a driver.
  for (int address : {0, 1}) {
    brevant::platform::CardLock next;
    EXPECT_EQ(next.acquire(address), brevant::platform::InstanceLock::Acquired) << address;
  }
}

// A failed enumeration has its own line, distinct from the one for a bus that was read and held no
// board.
TEST_F(BoardListTest, AFailedEnumerationIsSaidAsSuch) {
  bus->enumerationFails = true;
  EXPECT_EQ(boardListLines(listBoards()), Lines{"The USB HID devices could not be listed."});
}

}  // namespace
