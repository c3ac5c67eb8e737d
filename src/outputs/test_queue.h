#pragma once
// The manual test: the Test buttons' codes (+n on, -n off) carried out one
// after another, in the order they were posted, on one worker thread, so
// the release of a button never overtakes its press.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "outputs/outputs.h"

namespace brevant {

class TestQueue {
 public:
  explicit TestQueue(Outputs& outputs);
  // Carries out the codes already posted, then ends the worker. Detach the
  // UiCall first when destroying on the UI thread.
  ~TestQueue();
  TestQueue(const TestQueue&) = delete;
  TestQueue& operator=(const TestQueue&) = delete;

  // From the UI thread: queues the code and returns at once.
  void post(int code);
  // Until every code posted so far has been carried out.
  void waitIdle();

  // One code, on the calling thread (never the UI thread): 1..8 switch
  // that output on, -1..-8 off; any other code does nothing.
  void TestThread(int code);

 private:
  void work();

  Outputs& outputs_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<int> codes_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread worker_;  // last: starts once the rest is ready
};

}  // namespace brevant
