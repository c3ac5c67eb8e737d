// The all-off report of a dying process: prepared after start-up, written
// from the crash handler as the board's last, and the card closed after it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "card/card.h"
#include "card/emulated_board.h"
#include "platform/crash_guard.h"
#include "platform/thread_start.h"
#include "platform/timer.h"

namespace {

namespace fs = std::filesystem;

class EmergencyOff : public ::testing::Test {
 protected:
  void SetUp() override {
    static int made = 0;
    trace = fs::temp_directory_path() /
            ("emergency-" + std::to_string(::getpid()) + "-" + std::to_string(++made) + ".trace");
    fs::remove(trace);
    tamsel::setTransport(tamsel::makeEmulatedTransport({"0", trace.string(), ""}));
    board.reset(tamsel::Card::VK_Open(0));
    ASSERT_NE(board, nullptr);
    card = std::make_unique<tamsel::Card>(board.get());
    card->_card.out7 = card->_card.out8 = 16;
    card->VK_Write(1);
    card->_card.digOuts = 0x81;  // outputs 1 and 8 on, as a run leaves them
    card->VK_Write(5);
  }
  void TearDown() override {
    card.reset();
    board.reset();  // lets go of the trace, which Windows will not delete while open
    tamsel::setTransport(nullptr);
    fs::remove(trace);
  }

  // The output reports as traced, without time and address.
  std::vector<std::string> outs() const {
    std::vector<std::string> lines;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);)
      if (const auto at = line.find(" OUT "); at != std::string::npos) lines.push_back(line.substr(at + 5));
    return lines;
  }

  fs::path trace;
  std::unique_ptr<tamsel::HidDevice> board;
  std::unique_ptr<tamsel::Card> card;
};

constexpr const char* kAllOff = "00 05 00 00 00 00 00 10 10";
constexpr const char* kRunning = "00 05 81 00 00 00 00 10 10";

struct Case {
  const char* name;
  bool arm;
  bool closeFirst;
  std::vector<std::string> last;  // the reports after start-up
};

class EmergencyOffCases : public EmergencyOff, public ::testing::WithParamInterface<Case> {};

TEST_P(EmergencyOffCases, SendsTheAllOffReportOnceAndClosesTheCard) {
  const Case& c = GetParam();
  if (c.arm) card->armEmergencyOff();
  if (c.closeFirst) card->closeCard();
  tamsel::emergencyOff();  // as the crash guard calls it, on the live card
  std::vector<std::string> got = outs();
  ASSERT_FALSE(got.empty());
  got.erase(got.begin());  // the code-1 report
  EXPECT_EQ(got, c.last);
  // Armed, nothing reaches the board after it; unarmed, nothing changed.
  EXPECT_EQ(card->VK_Write(5), c.arm || c.closeFirst ? -1 : 0);
  EXPECT_EQ(card->VK_Read(), c.arm || c.closeFirst ? -1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, EmergencyOffCases,
                         ::testing::Values(Case{"Armed", true, false, {kRunning, kAllOff}},
                                           // Before start-up is done there is no report to send.
                                           Case{"NotArmed", false, false, {kRunning}},
                                           // The closing report was the last; nothing follows it.
                                           Case{"AfterTheClosingReport", true, true, {kRunning, kAllOff}}),
                         [](const auto& row) { return std::string(row.param.name); });

// The crash guard reaches the card through the one live card: once it went,
// a crash sends nothing through its dangling board.
TEST_F(EmergencyOff, ACardThatWentIsNotSwitchedOff) {
  card->armEmergencyOff();
  card.reset();
  tamsel::emergencyOff();
  std::vector<std::string> got = outs();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), kRunning);
}

// A board's card guards the board for a crash and lends the card lock's
// holder the run thread's priority; a simulation's card, whose board only
// records and whose threads take turns, does neither and locks nothing.
struct KindCase {
  const char* name;
  tamsel::CardKind kind;
  bool inherits;
  bool locks;
  std::vector<std::string> last;  // the reports after start-up, a crash included
};

class CardKinds : public EmergencyOff, public ::testing::WithParamInterface<KindCase> {};

TEST_P(CardKinds, OnlyABoardsCardIsSwitchedOffByACrash) {
  const KindCase& c = GetParam();
  card = std::make_unique<tamsel::Card>(board.get(), 0, c.kind);
  card->_card.out7 = card->_card.out8 = 16;
  card->_card.digOuts = 0x81;
  card->VK_Write(5);
  card->armEmergencyOff();
#ifndef _WIN32
  EXPECT_EQ(card->mutCard.inheritsPriority(), c.inherits);
#endif
  {
    std::lock_guard lock(card->mutCard);
    bool other = false;
    std::thread([&] {
      other = card->mutCard.try_lock();
      if (other) card->mutCard.unlock();
    }).join();
    EXPECT_EQ(other, !c.locks) << "another thread took the card lock while it was held";
  }
  tamsel::emergencyOff();
  std::vector<std::string> got = outs();
  ASSERT_FALSE(got.empty());
  got.erase(got.begin(), got.begin() + 2);  // the fixture's two reports
  EXPECT_EQ(got, c.last);
  EXPECT_EQ(card->cardClosed(), c.kind == tamsel::CardKind::Board);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CardKinds,
                         ::testing::Values(KindCase{"Board", tamsel::CardKind::Board, true, true, {kRunning, kAllOff}},
                                           KindCase{
                                               "Simulation", tamsel::CardKind::Simulation, false, false, {kRunning}}),
                         [](const auto& row) { return std::string(row.param.name); });

// Crashes in a child process: the board's last report is the all-off one,
// and the child still dies of what killed it.
#ifndef _WIN32                   // a death by signal, as POSIX reports it
volatile int deepest = 1 << 30;  // never reached: the stack ends first

[[gnu::noinline]] int recurse(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  return depth < deepest ? recurse(depth + 1) + frame[0] : frame[0];
}

void abortNow() { std::abort(); }
void throwOnAThread() {
  std::thread([] { throw std::runtime_error("nobody catches this"); }).join();
}
void overflowTheStack() { recurse(0); }
// A thread of its own gets no alternate stack unless it is started through
// startThread, as the program's threads are.
void overflowOnAStartedThread() {
  brevant::platform::startThread([] { recurse(0); }).join();
}
void overflowOnAPoolThread() {
  auto timers = brevant::platform::makeAsioTimerFactory(2);
  auto timer = timers->makeOneShot([](std::uint64_t) { recurse(0); });
  timer->setInterval(1);
  timer->start();
  std::this_thread::sleep_for(std::chrono::seconds(20));  // a bound against a hang
}

struct Crash {
  const char* name;
  void (*crash)();
  int signal;
};

void PrintTo(const Crash& c, std::ostream* os) { *os << c.name; }

class CrashCases : public EmergencyOff, public ::testing::WithParamInterface<Crash> {};

TEST_P(CrashCases, TheLastReportIsAllOffAndTheProcessStillDiesOfIt) {
  card->armEmergencyOff();
  EXPECT_EXIT(
      {
        brevant::platform::guardAgainstCrashes(&tamsel::emergencyOff);
        GetParam().crash();
      },
      ::testing::KilledBySignal(GetParam().signal), "");
  const std::vector<std::string> got = outs();
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[got.size() - 2], kRunning);
  EXPECT_EQ(got.back(), kAllOff);
}

INSTANTIATE_TEST_SUITE_P(Crashes, CrashCases,
                         ::testing::Values(Crash{"Abort", &abortNow, SIGABRT},
                                           Crash{"UncaughtException", &throwOnAThread, SIGABRT},
                                           Crash{"StackOverflow", &overflowTheStack, SIGSEGV},
                                           Crash{"StackOverflowOnAThread", &overflowOnAStartedThread, SIGSEGV},
                                           Crash{"StackOverflowOnAPoolThread", &overflowOnAPoolThread, SIGSEGV}),
                         [](const auto& row) { return std::string(row.param.name); });
#endif

}  // namespace
