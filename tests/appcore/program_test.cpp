// The composition root: what every front end gets from it, whatever its
// sinks: the card's start-up, loads told as changes of the run state, and
// the closing order with the board's last report.

#include "app/core/program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "card/card.h"
#include "inputs/temp_dir.h"
#include "support/manual_timers.h"
#include "support/recording_transport.h"
#include "support/test_clock.h"

namespace {

using brevant::Program;
using brevant::ProgramSinks;
using testing_support::Bytes;

// A program on a recorded board, in a folder of its own (the settings file
// is written to the working directory), with sinks that keep what they get.
class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest() : old_(std::filesystem::current_path()) { std::filesystem::current_path(dir.path()); }
  ~ProgramTest() override {
    program.reset();
    std::filesystem::current_path(old_);
  }

  void make() {
    ProgramSinks sinks;
    sinks.post = [](std::function<void()>) {};  // no run is started here
    sinks.run.controlsChanged = [this](const brevant::RunControls& c) {
      statuses.push_back(c.status.text);
      runButtons = c.runButtons;
    };
    sinks.run.progress = [this](std::int64_t n) { progress.push_back(n); };
    program = std::make_unique<Program>(&card.device, 0, brevant::Settings{500, dir.str()}, std::move(sinks),
                                        std::make_unique<testing_support::TestClock>(testing_support::at(0, 12, 0, 0)),
                                        std::make_unique<testing_support::ManualTimerFactory>());
  }

  // The n-th file of a case.
  std::filesystem::path file(int n, const std::string& text) {
    auto p = dir.path() / "f";
    p += std::to_string(n);
    p += ".txt";
    testing_support::writeFile(p, text);
    return p;
  }

  // Byte 1 (the command code) and byte 2 (the outputs) of every report.
  std::vector<std::pair<unsigned, unsigned>> reports() const {
    std::vector<std::pair<unsigned, unsigned>> out;
    for (const Bytes& b : card.device.written()) out.emplace_back(b[1], b[2]);
    return out;
  }

  testing_support::TempDir dir;
  testing_support::RecordedBoard card;
  std::unique_ptr<Program> program;
  std::vector<std::string> statuses;
  std::optional<bool> runButtons;
  std::vector<std::int64_t> progress;

 private:
  std::filesystem::path old_;
};

TEST_F(ProgramTest, StartsTheBoardWithEveryOutputOff) {
  make();
  using R = std::vector<std::pair<unsigned, unsigned>>;
  EXPECT_EQ(reports(), (R{{1, 0}, {2, 0}, {5, 0}}));
  EXPECT_EQ(card.device.reads(), 1);
  EXPECT_EQ(program->sequencer().state(), brevant::RunState::NoFile);
}

#ifndef _WIN32  // where Windows lends its own boost instead
// A real run's card lock lends its holder the run thread's priority.
TEST_F(ProgramTest, ABoardsCardLockInheritsPriority) {
  make();
  EXPECT_TRUE(program->card().mutCard.inheritsPriority());
}
#endif

// Each load reaches the run sink as a change of state: the status it shows,
// and the Run buttons as the state has them afterwards.
TEST_F(ProgramTest, LoadsReachTheRunSinkAsChangesOfState) {
  struct Case {
    const char* name;
    std::vector<std::optional<std::string>> files;  // loaded in turn; nullopt: a missing file
    std::vector<std::string> statuses;
    bool runButtons;
    std::vector<std::int64_t> progress;
  } cases[] = {
      {"Missing", {std::nullopt}, {"Can't open file."}, false, {}},
      {"Bad", {"25:00:00,ON1\n"}, {"Working...", "Time Error at 25:00:00,ON1"}, false, {0}},
      {"Good", {"0:00:01,ON1\n"}, {"Working...", "Ready"}, true, {0}},
      // A file that is not there changes nothing: the good one stays runnable.
      {"GoodThenMissing", {"0:00:01,ON1\n", std::nullopt}, {"Working...", "Ready", "Can't open file."}, true, {0}},
      // A failed load is never run, not even the table of the one before.
      {"GoodThenBad",
       {"0:00:01,ON1\n", "0:00:01,ON9\n"},
       {"Working...", "Ready", "Working...", "Parameter Error at 00:00:01"},
       false,
       {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    program.reset();
    statuses.clear();
    progress.clear();
    card.device.clear();
    make();
    statuses.clear();
    int n = 0;
    for (const auto& text : c.files) {
      const auto path = text ? file(n++, *text) : dir.path() / "none.txt";
      program->load(path, brevant::LocaleForms{});
    }
    EXPECT_EQ(statuses, c.statuses);
    EXPECT_EQ(runButtons, c.runButtons);
    EXPECT_EQ(progress, c.progress);
    EXPECT_EQ(program->runByTimer(), c.runButtons);
  }
}

// The closing order every front end shares: the board's last report is the
// all-off one, sent once; only the window saves the settings.
TEST_F(ProgramTest, ClosingSendsTheLastReportOnceAndSavesWhenAsked) {
  for (const bool save : {true, false}) {
    SCOPED_TRACE(save ? "window" : "brevant-run");
    std::filesystem::remove(dir.path() / "lorimet.ini");
    program.reset();
    card.device.clear();
    make();
    program->card()._card.digOuts = 0x81;  // outputs 1 and 8 left on
    program->close(save);
    program->close(save);
    const auto r = reports();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r.back(), (std::pair<unsigned, unsigned>{5, 0}));
    EXPECT_EQ(program->card().VK_Write(5), -1);  // nothing after the last report
    EXPECT_EQ(std::filesystem::exists(dir.path() / "lorimet.ini"), save);
    if (save) {
      std::string saved = "500\r\n";
      saved += dir.str();
      saved += "\r\n";
      EXPECT_EQ(testing_support::readFile(dir.path() / "lorimet.ini"), saved);
    }
  }
}

// Sinks that need no UI get the indicators on the switching thread, at
// once, even when the UI thread never runs what is posted to it.
TEST_F(ProgramTest, SinksOnAnyThreadNeverWaitForTheUi) {
  for (const bool anyThread : {true, false}) {
    SCOPED_TRACE(anyThread ? "any thread" : "UI thread");
    program.reset();
    std::vector<std::pair<std::int32_t, std::thread::id>> lit;
    std::mutex m;
    ProgramSinks sinks;
    sinks.post = [](std::function<void()>) {};  // a UI that never gets to it
    sinks.lights = [&](std::int32_t code) {
      std::lock_guard lock(m);
      lit.emplace_back(code, std::this_thread::get_id());
    };
    sinks.lightsOnAnyThread = anyThread;
    program = std::make_unique<Program>(&card.device, 0, brevant::Settings{500, dir.str()}, std::move(sinks),
                                        std::make_unique<testing_support::TestClock>(testing_support::at(0, 12, 0, 0)),
                                        std::make_unique<testing_support::ManualTimerFactory>());
    lit.clear();  // the start-up's, on this thread
    std::thread t([&] { program->armNow(brevant::Action{brevant::kOn, 3, 0, 0}); });
    const std::thread::id worker = t.get_id();
    t.join();
    EXPECT_EQ(program->card()._card.digOuts, 0x04);
    if (anyThread) {
      ASSERT_FALSE(lit.empty());
      for (const auto& [code, thread] : lit) EXPECT_EQ(thread, worker);
    } else {
      EXPECT_TRUE(lit.empty());
    }
  }
}

// The UI thread is the one the sinks were made on, wherever the program is
// made (the window makes it on a worker while its controls are built): an
// indicator switched on the UI thread is shown there at once, not posted
// to a UI that would never get to it.
TEST_F(ProgramTest, TheUiThreadIsWhereTheSinksWereMade) {
  for (const bool onWorker : {false, true}) {
    SCOPED_TRACE(onWorker ? "made on a worker" : "made on the UI thread");
    program.reset();
    std::vector<std::thread::id> lit;
    ProgramSinks sinks;
    sinks.post = [](std::function<void()>) {};  // the UI thread is busy in this test
    sinks.lights = [&](std::int32_t) { lit.push_back(std::this_thread::get_id()); };
    const auto makeProgram = [&] {
      program =
          std::make_unique<Program>(&card.device, 0, brevant::Settings{500, dir.str()}, std::move(sinks),
                                    std::make_unique<testing_support::TestClock>(testing_support::at(0, 12, 0, 0)),
                                    std::make_unique<testing_support::ManualTimerFactory>());
    };
    if (onWorker) {
      std::thread(makeProgram).join();
    } else {
      makeProgram();
    }
    lit.clear();
    program->armNow(brevant::Action{brevant::kOn, 3, 0, 0});
    EXPECT_EQ(program->card()._card.digOuts, 0x04);
    ASSERT_FALSE(lit.empty());
    for (const auto& thread : lit) EXPECT_EQ(thread, std::this_thread::get_id());
  }
}

}  // namespace
