#include "outputs/test_queue.h"

namespace brevant {

TestQueue::TestQueue(Outputs& outputs) : outputs_(outputs), worker_([this] { work(); }) {}

TestQueue::~TestQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

void TestQueue::post(int code) {
  {
    std::lock_guard lock(mutex_);
    codes_.push_back(code);
  }
  wake_.notify_one();
}

void TestQueue::waitIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return codes_.empty() && !busy_; });
}

void TestQueue::TestThread(int code) {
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
    const int code = codes_.front();
    codes_.pop_front();
    busy_ = true;
    lock.unlock();
    TestThread(code);
    lock.lock();
    busy_ = false;
    if (codes_.empty()) idle_.notify_all();
  }
}

}  // namespace brevant
