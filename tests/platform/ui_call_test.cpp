#include "platform/ui_call.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "platform/ui_loop.h"

using brevant::platform::UiCall;
using testing_support::HeldUi;
using testing_support::UiLoop;
using testing_support::Watchdog;
using namespace std::chrono_literals;

namespace {
// For the tests of what runs: a loaded machine never trips it.
constexpr auto kPatient = std::chrono::milliseconds(60s);
}  // namespace

TEST(UiCall, FailsWithoutRunningWhenNothingIsAttached) {
  UiCall ui;
  bool ran = false;
  EXPECT_FALSE(ui.call([&] { ran = true; }));
  EXPECT_FALSE(ran);
}

TEST(UiCall, RunsOnTheUiThreadAndReturnsOnceItHasRun) {
  Watchdog dog(20, "UiCall.RunsOnTheUiThread");
  UiCall ui{kPatient};
  UiLoop loop;
  loop.attach(ui);
  std::thread::id ranOn;
  bool done = false;
  EXPECT_TRUE(ui.call([&] {
    ranOn = std::this_thread::get_id();
    done = true;
  }));
  EXPECT_TRUE(done);  // set before call() returned, with no extra sync
  EXPECT_EQ(ranOn, loop.id());
}

TEST(UiCall, AFunctionThatThrowsIsReportedAsFailure) {
  Watchdog dog(20, "UiCall.Throws");
  UiCall ui{kPatient};
  UiLoop loop;
  loop.attach(ui);
  EXPECT_FALSE(ui.call([] { throw std::runtime_error("label gone"); }));
  EXPECT_TRUE(ui.call([] {}));  // the UI thread survived it
}

TEST(UiCall, OnTheUiThreadItRunsDirectly) {
  Watchdog dog(20, "UiCall.Direct");
  UiCall ui{kPatient};
  UiLoop loop;
  loop.attach(ui);
  bool result = false;
  int depth = 0;
  loop.runAndWait([&] {
    // Posting here would wait for this very thread.
    result = ui.call([&] { ++depth; });
    EXPECT_FALSE(ui.call([] { throw 1; }));
  });
  EXPECT_TRUE(result);
  EXPECT_EQ(depth, 1);
}

TEST(UiCall, DetachReleasesEveryWaiterAndLateWorkDoesNothing) {
  Watchdog dog(20, "UiCall.DetachReleases");
  UiCall ui{kPatient};
  HeldUi held;
  held.attach(ui);
  constexpr int kCallers = 4;
  std::atomic<int> ran{0};
  std::vector<int> results(kCallers, -1);
  std::vector<std::thread> callers;
  for (int i = 0; i < kCallers; ++i) callers.emplace_back([&, i] { results[i] = ui.call([&] { ++ran; }) ? 1 : 0; });
  held.waitForPosted(kCallers);  // all of them are waiting now
  ui.detach();
  for (auto& t : callers) t.join();
  EXPECT_EQ(results, std::vector<int>(kCallers, 0));
  held.runAll();  // the UI gets round to the work after all
  EXPECT_EQ(ran, 0);
  EXPECT_FALSE(ui.call([&] { ++ran; }));
  EXPECT_EQ(held.posted(), 0u);  // nothing posted once detached
}

TEST(UiCall, WorksAgainAfterReattaching) {
  Watchdog dog(20, "UiCall.Reattach");
  UiCall ui{kPatient};
  UiLoop loop;
  loop.attach(ui);
  ui.detach();
  EXPECT_FALSE(ui.call([] {}));
  loop.attach(ui);
  EXPECT_TRUE(ui.call([] {}));
}

// Without a UI thread every caller runs its work itself, at once; detached,
// nobody does; a poster attached again takes over.
TEST(UiCall, OnAnyThreadEachCallerRunsItsWorkUntilDetached) {
  Watchdog dog(20, "UiCall.AnyThread");
  UiCall ui{kPatient};
  ui.attachAnyThread();
  std::thread::id ranOn;
  bool called = false;
  std::thread caller([&] { called = ui.call([&] { ranOn = std::this_thread::get_id(); }); });
  const std::thread::id callerId = caller.get_id();
  caller.join();
  EXPECT_TRUE(called);
  EXPECT_EQ(ranOn, callerId);
  EXPECT_FALSE(ui.call([] { throw std::runtime_error("shown nowhere"); }));

  ui.detach();
  bool ran = false;
  EXPECT_FALSE(ui.call([&] { ran = true; }));
  EXPECT_FALSE(ran);

  UiLoop loop;
  loop.attach(ui);
  std::thread::id onLoop;
  std::thread([&] { EXPECT_TRUE(ui.call([&] { onLoop = std::this_thread::get_id(); })); }).join();
  EXPECT_EQ(onLoop, loop.id());
}

TEST(UiCall, AttachingAUiAfterAnyThreadPostsAgain) {
  Watchdog dog(20, "UiCall.AnyThreadThenUi");
  UiCall ui{kPatient};
  ui.attachAnyThread();
  UiLoop loop;
  loop.attach(ui);
  std::thread::id ranOn;
  std::thread([&] { EXPECT_TRUE(ui.call([&] { ranOn = std::this_thread::get_id(); })); }).join();
  EXPECT_EQ(ranOn, loop.id());
}

TEST(UiCall, ManyCallersAtOnceAllRunInOrderPerCaller) {
  Watchdog dog(20, "UiCall.ManyCallers");
  UiCall ui{kPatient};
  UiLoop loop;
  loop.attach(ui);
  constexpr int kCallers = 4, kCalls = 200;
  std::vector<std::vector<int>> seen(kCallers);  // touched only on the UI thread
  std::vector<std::thread> callers;
  for (int c = 0; c < kCallers; ++c)
    callers.emplace_back([&, c] {
      for (int i = 0; i < kCalls; ++i) ASSERT_TRUE(ui.call([&, c, i] { seen[c].push_back(i); }));
    });
  for (auto& t : callers) t.join();
  for (const auto& s : seen) {
    ASSERT_EQ(s.size(), static_cast<std::size_t>(kCalls));
    for (int i = 0; i < kCalls; ++i) EXPECT_EQ(s[i], i);
  }
}

TEST(UiCall, DetachWhileCallsComeAndGoNeverHangs) {
  Watchdog dog(30, "UiCall.DetachRace");
  for (int round = 0; round < 20; ++round) {
    UiCall ui{kPatient};
    UiLoop loop;
    loop.attach(ui);
    std::atomic<bool> stop{false};
    std::vector<std::thread> callers;
    for (int c = 0; c < 3; ++c)
      callers.emplace_back([&] {
        while (!stop) ui.call([] {});
      });
    std::this_thread::yield();
    ui.detach();
    stop = true;
    for (auto& t : callers) t.join();
    EXPECT_FALSE(ui.call([] {}));
  }
}

// A stalled display: the UI thread runs nothing for a while.
TEST(UiCall, AUiThatDoesNotAnswerFailsTheCallAfterItsBound) {
  Watchdog dog(20, "UiCall.Bound");
  UiCall ui{50ms};
  HeldUi held;
  held.attach(ui);
  int ran = 0;
  bool first = true;
  std::thread([&] { first = ui.call([&] { ++ran; }); }).join();
  EXPECT_FALSE(first);
  // Not answering: the next ones fail at once and pile nothing up.
  std::thread([&] {
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(ui.call([&] { ++ran; }));
  }).join();
  EXPECT_EQ(held.posted(), 1u);
  held.runAll();  // the UI comes back: the abandoned work does nothing
  EXPECT_EQ(ran, 0);
  bool again = false;
  std::thread caller([&] { again = ui.call([&] { ++ran; }); });
  held.waitForPosted(1);
  held.runAll();
  caller.join();
  EXPECT_TRUE(again);
  EXPECT_EQ(ran, 1);
}

TEST(UiCall, WorkThatHasStartedIsWaitedForPastTheBound) {
  Watchdog dog(20, "UiCall.Started");
  UiCall ui{1s};
  HeldUi held;
  held.attach(ui);
  bool finished = false, result = false;
  std::thread caller([&] {
    result = ui.call([&] {
      std::this_thread::sleep_for(3s);  // well past the bound
      finished = true;
    });
  });
  held.waitForPosted(1);
  held.runAll();  // starts at once, within the bound
  caller.join();
  EXPECT_TRUE(result);
  EXPECT_TRUE(finished);
}

// What post() hands over runs when the UI gets there, stalled or not, and
// does nothing once the UI has detached.
TEST(UiCall, PostedWorkWaitsForTheUiAndGoesWithItsDetach) {
  Watchdog dog(20, "UiCall.Post");
  UiCall ui{50ms};
  HeldUi held;
  held.attach(ui);
  int ran = 0;
  std::thread([&] { EXPECT_FALSE(ui.call([&] { ran += 100; })); }).join();  // not answering now
  EXPECT_TRUE(ui.post([&] { ++ran; }));
  EXPECT_TRUE(ui.post([] { throw 1; }));
  held.runAll();
  EXPECT_EQ(ran, 1);
  EXPECT_TRUE(ui.post([&] { ++ran; }));
  ui.detach();
  held.runAll();
  EXPECT_EQ(ran, 1);
  EXPECT_FALSE(ui.post([&] { ++ran; }));
  EXPECT_EQ(held.posted(), 0u);
}
