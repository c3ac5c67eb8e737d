#include "outputs/test_queue.h"

#include <utility>

namespace brevant {

TestQueue::TestQueue(Outputs& outputs, platform::ThreadStarter startThread)
    : outputs_(outputs), startThread_(std::move(startThread)) {
  startWorker();
}

TestQueue::~TestQueue() {
  if (!worker_.joinable()) return;  // without a worker nothing waits in the queue
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

bool TestQueue::startWorker() {
  try {
    worker_ = startThread_([this] { work(); });
  } catch (...) {
    // Tried again at the next post.
  }
  return worker_.joinable();
}

void TestQueue::post(int code) {
  std::unique_lock lock(mutex_);
  codes_.push_back(code);
  if (worker_.joinable() || startWorker()) {
    lock.unlock();
    wake_.notify_one();
    return;
  }
  // No thread to be had: the press and its release still happen, in order.
  runQueued(lock);
}

void TestQueue::waitIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return codes_.empty() && !busy_; });
}

void TestQueue::apply(int code) {
  if (code >= 1 && code <= 8)
    outputs_.turnOutOn(code);
  else if (code >= -8 && code <= -1)
    outputs_.turnOutOff(-code);
}

void TestQueue::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !codes_.empty(); });
    if (codes_.empty()) return;  // stopping, and nothing left
    runQueued(lock);
  }
}

void TestQueue::runQueued(std::unique_lock<std::mutex>& lock) {
  while (!codes_.empty()) {
    const int code = codes_.front();
    codes_.pop_front();
    busy_ = true;
    lock.unlock();
    apply(code);
    lock.lock();
    busy_ = false;
  }
  idle_.notify_all();
}

}  // namespace brevant
