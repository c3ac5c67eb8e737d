#pragma once
// The manual test: the Test buttons' codes (+n on, -n off) carried out one
// after another, in the order they were posted, on one worker thread, so
// the release of a button never overtakes its press.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "outputs/outputs.h"
#include "platform/thread_start.h"

namespace brevant {

class TestQueue {
 public:
  // When no worker can be started (the user's thread limit), post() tries
  // again each time, and until one starts carries the codes out itself.
  explicit TestQueue(Outputs& outputs, platform::ThreadStarter startThread = platform::startThread);
  // Carries out the codes already posted, then ends the worker. Detach the
  // UiCall first when destroying on the UI thread.
  ~TestQueue();
  TestQueue(const TestQueue&) = delete;
  TestQueue& operator=(const TestQueue&) = delete;

  // From the UI thread: queues the code and returns at once, as long as
  // there is a worker.
  void post(int code);
  // Until every code posted so far has been carried out.
  void waitIdle();

  // One code, on the calling thread: 1..8 switch that output on, -1..-8
  // off; any other code does nothing. It takes no mutBlink, so even the UI
  // thread may run it: its indicator call then runs directly, and the UI
  // thread may wait for mutCard.
  void apply(int code);

 private:
  bool startWorker();
  void work();
  // Carries out codes until none is left; `lock` holds mutex_ around it.
  void runQueued(std::unique_lock<std::mutex>& lock);

  Outputs& outputs_;
  platform::ThreadStarter startThread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<int> codes_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread worker_;  // last: starts once the rest is ready; only post() and the destructor touch it
};

}  // namespace brevant
