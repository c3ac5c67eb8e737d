#pragma once
// How the sender learns that there is something new to send. A change
// rings only while the sender waits for one: awake or gathering, the
// sender looks again before it waits, so the thread that made the change
// (a step, a poll) then takes no lock and makes no system call.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace brevant::mqtt {

class ChangeBell {
 public:
  using Clock = std::chrono::steady_clock;

  // The sender, before it looks at what there is to send: from here a
  // ring() wakes its next wait(), even one that has not begun yet. Dozing,
  // it hears ringAlways() alone: it wakes soon by itself to look again.
  void listen(bool dozing = false);
  // The sender: until rung since listen(), or `until`; true when rung.
  // Either way it listens no more.
  bool wait(Clock::time_point until);

  // Any thread, after its change is where the sender looks: wakes the
  // sender only if it listens; true when it did.
  bool ring();
  // Any thread, for what the sender may not look for before it waits (the
  // connection, its acknowledgements, stopping): wakes its wait() since
  // its last listen(), begun or not.
  void ringAlways();

 private:
  std::atomic<bool> listening_{false};
  std::mutex mutex_;
  std::condition_variable woken_;
  std::uint64_t rings_ = 0;
  std::uint64_t heard_ = 0;  // rings_ when the sender began to listen
};

}  // namespace brevant::mqtt
