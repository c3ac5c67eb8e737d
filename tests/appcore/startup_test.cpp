// Start-up: the probe of addresses 0 to 3 and the card's start-up reports.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/core/startup.h"
#include "card/card.h"
#include "card/emulated_board.h"
#include "platform/instance_lock.h"
#include "support/env.h"
#include "support/recording_transport.h"

namespace {

using testing_support::Bytes;
using testing_support::CardFixture;
using testing_support::ScriptedTransport;

// Every start takes the instance lock: give each test a runtime folder.
class StartUp : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime = std::filesystem::temp_directory_path() /
              ("brevant-run-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               std::to_string(::getpid()));
    std::filesystem::create_directories(runtime);
    ::setenv("XDG_RUNTIME_DIR", runtime.string().c_str(), 1);
  }
  void TearDown() override {
    tamsel::setTransport(nullptr);
    std::filesystem::remove_all(runtime);
  }
  ScriptedTransport& use(std::vector<tamsel::HidDeviceInfo> devices) {
    auto t = std::make_unique<ScriptedTransport>();
    auto& ref = *t;
    ref.devices = std::move(devices);
    tamsel::setTransport(std::move(t));
    return ref;
  }
  std::filesystem::path runtime;
};

tamsel::HidDeviceInfo board(int address) {
  return {"/dev/hidraw" + std::to_string(address), 0x10CF, static_cast<std::uint16_t>(0x5500 + address), true};
}

TEST_F(StartUp, UsesTheLowestAddressWithABoard) {
#ifdef _WIN32
  GTEST_SKIP() << "one start per process: the named mutex is held until the process ends";
#endif
  struct {
    std::vector<int> boards;
    brevant::StartOutcome outcome;
    int address;
  } cases[] = {{{3, 1}, brevant::StartOutcome::Ready, 1},
               {{3}, brevant::StartOutcome::Ready, 3},
               {{}, brevant::StartOutcome::NoCard, -1}};
  for (const auto& c : cases) {
    std::vector<tamsel::HidDeviceInfo> devices;
    for (int a : c.boards) devices.push_back(board(a));
    ScriptedTransport& t = use(devices);
    runtime /= "x";  // a fresh lock for each case
    std::filesystem::create_directories(runtime);
    ::setenv("XDG_RUNTIME_DIR", runtime.string().c_str(), 1);
    const auto r = brevant::startUp();
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.address, c.address);
    EXPECT_EQ(t.enumerations, c.address < 0 ? 4 : c.address + 1) << "one probe per address";
    EXPECT_EQ(r.board != nullptr, c.address >= 0);
    delete r.board;
  }
}

TEST_F(StartUp, SecondStartInTheSameSessionIsRefusedWithoutAProbe) {
  use({board(0)});
  const auto first = brevant::startUp();
  ASSERT_EQ(first.outcome, brevant::StartOutcome::Ready);
  delete first.board;
  ScriptedTransport& t = use({board(0)});
  EXPECT_EQ(brevant::startUp().outcome, brevant::StartOutcome::OtherInstance);
  EXPECT_EQ(t.enumerations, 0);
}

// The udev hint answers only a refusal by permissions, not a board that
// another program holds.
TEST_F(StartUp, BoardThatCannotBeOpenedIsExplained) {
#ifdef _WIN32
  GTEST_SKIP() << "one start per process: the named mutex is held until the process ends";
#endif
  const struct {
    const char* name;
    bool busy;  // the emulated board held open, else a scripted refusal
    const char* path;
    const char* reason;
    bool udevHint;
  } cases[] = {
      {"permission refused", false, "/dev/hidraw0", "permission denied", true},
      {"held by another program", true, "emulated:0", "held open by another program", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.busy) {
      tamsel::setTransport(tamsel::makeEmulatedTransport({"0:busy", "", ""}));
    } else {
      use({board(0)}).refused = {"/dev/hidraw0"};
    }
    runtime /= "x";  // a fresh lock for each case
    std::filesystem::create_directories(runtime);
    ::setenv("XDG_RUNTIME_DIR", runtime.string().c_str(), 1);
    const auto r = brevant::startUp();
    EXPECT_EQ(r.outcome, brevant::StartOutcome::NoCard);
    EXPECT_NE(r.openFailure.find(c.path), std::string::npos) << r.openFailure;
    EXPECT_NE(r.openFailure.find(c.reason), std::string::npos) << r.openFailure;
    EXPECT_EQ(r.openFailure.find("udev rule") != std::string::npos, c.udevHint) << r.openFailure;
  }
}

// With an address asked for, that board or none; no other address is tried.
TEST_F(StartUp, AnAddressAskedForIsTheOnlyOneTried) {
  const struct {
    int card;
    brevant::StartOutcome outcome;
    std::vector<std::string> opened;
  } cases[] = {{3, brevant::StartOutcome::Ready, {"/dev/hidraw3"}},
               {1, brevant::StartOutcome::Ready, {"/dev/hidraw1"}},
               {2, brevant::StartOutcome::NoCard, {}},
               {0, brevant::StartOutcome::NoCard, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.card);
    ScriptedTransport& t = use({board(3), board(1)});
    const auto r = brevant::startUp(c.card);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.address, c.outcome == brevant::StartOutcome::Ready ? c.card : -1);
    EXPECT_EQ(t.opened, c.opened);
    delete r.board;
  }
}

// A board another copy drives is never opened: asked for, it is refused as
// another copy is; in a search, the next board is taken, and when there is
// none the user is told which board is taken.
TEST_F(StartUp, ABoardAnotherCopyDrivesIsLeftAlone) {
  brevant::platform::CardLock otherCopy;
  ASSERT_EQ(otherCopy.acquire(1), brevant::platform::InstanceLock::Acquired);

  ScriptedTransport* t = &use({board(1), board(3)});
  auto r = brevant::startUp(1);
  EXPECT_EQ(r.outcome, brevant::StartOutcome::OtherInstance);
  EXPECT_NE(r.openFailure.find("address 1 is in use by another copy"), std::string::npos) << r.openFailure;
  EXPECT_TRUE(t->opened.empty());

  t = &use({board(1)});
  r = brevant::startUp(3);
  EXPECT_EQ(r.outcome, brevant::StartOutcome::NoCard) << "the copy on 1 does not make 3 busy";

  t = &use({board(1), board(3)});
  r = brevant::startUp();
  EXPECT_EQ(r.outcome, brevant::StartOutcome::Ready);
  EXPECT_EQ(r.address, 3);
  EXPECT_EQ(t->opened, std::vector<std::string>{"/dev/hidraw3"});
  delete r.board;

#ifndef _WIN32     // Windows: the named mutex is held until the process ends
  runtime /= "x";  // a fresh instance lock, the card lock still held
  std::filesystem::create_directories(runtime);
  ::setenv("XDG_RUNTIME_DIR", runtime.string().c_str(), 1);
  ASSERT_EQ(otherCopy.acquire(1), brevant::platform::InstanceLock::Acquired);
  t = &use({board(1)});
  r = brevant::startUp();
  EXPECT_EQ(r.outcome, brevant::StartOutcome::NoCard);
  EXPECT_NE(r.openFailure.find("address 1 is in use by another copy"), std::string::npos) << r.openFailure;
  EXPECT_TRUE(t->opened.empty());
#endif
}

// One board per copy, not one copy per session: a copy for an address runs
// beside the window, whose one-copy lock it neither needs nor takes.
TEST_F(StartUp, ACopyForOneAddressRunsBesideTheOneCopyRule) {
  ASSERT_EQ(brevant::platform::acquireInstanceLock(), brevant::platform::InstanceLock::Acquired);
  use({board(2)});
  const auto first = brevant::startUp(2);
  EXPECT_EQ(first.outcome, brevant::StartOutcome::Ready);
  delete first.board;
  use({board(2)});
  EXPECT_EQ(brevant::startUp().outcome, brevant::StartOutcome::OtherInstance);
}

TEST(SwitchAllOff, OneReportWithEveryOutputOff) {
  CardFixture card(3);
  card._card.digOuts = 0xFF;  // left on by a program that crashed
  EXPECT_TRUE(brevant::switchAllOff(card));
  EXPECT_EQ(card.device.reads(), 0);
  EXPECT_EQ(card._card.address, 3);
  EXPECT_EQ(card.device.written(), (std::vector<Bytes>{{0, 5, 0, 0, 0, 0, 0, 16, 16}}));
  card.device.failWrites = true;
  EXPECT_FALSE(brevant::switchAllOff(card));
}

TEST(InitCard, ReadsOnceThenPutsTheBoardInAKnownState) {
  CardFixture card(2);
  card._card.digOuts = 0xFF;  // left on by an earlier program
  card._card.out7 = 0;
  card._card.out8 = 0;
  card.device.queueRead({0, 0x11, 0, 128, 255, 0x34, 0x12, 0x00, 0x01});
  brevant::initCard(card);
  EXPECT_EQ(card.device.reads(), 1);
  EXPECT_EQ(card._card.address, 2);
  EXPECT_EQ(card._card.digIns, 0x11);
  EXPECT_EQ(card._card.ctr1, 4660);
  EXPECT_EQ(card.device.written(),
            (std::vector<Bytes>{
                {0, 1, 0, 0, 0, 0, 0, 16, 16}, {0, 2, 0, 0, 0, 0, 0, 16, 16}, {0, 5, 0, 0, 0, 0, 0, 16, 16}}));
}

TEST(InitCard, FailedReadLeavesZeros) {
  CardFixture card;
  card._card.anaIn1 = 77;
  card.device.failReads = true;
  brevant::initCard(card);
  EXPECT_EQ(card._card.anaIn1, 0);
  EXPECT_EQ(card._card.digIns, 0);
  EXPECT_EQ(card.device.written().size(), 3u);
}

}  // namespace
