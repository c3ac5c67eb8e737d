#pragma once
// The retained state as it stands, and what of it is still to be sent. A
// topic holds its newest value and, while unsent, the oldest value not sent
// yet: a subscriber then sees a change even when it was undone before the
// sender got to it (a blink's ON and the closing OFF microseconds later),
// and memory stays at most two values per topic however slow the broker.
// A topic is sent at most once per `spacing`, that pair going together as
// one send (blinks faster than that show their first and latest state at
// the next slot). Any thread; never waits on the network. A switch (an
// output, changed on a step's path) takes no lock and never waits at all.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "mqtt/discovery.h"

namespace brevant::mqtt {

class StateStore {
 public:
  using Clock = std::chrono::steady_clock;
  explicit StateStore(Clock::duration spacing) : spacing_(spacing) {}

  // Called after every set() or setSwitch() that leaves something to send
  // (the sender's wake-up); must not call back into the store. Any thread,
  // at any time: a change made meanwhile calls the old one or the new.
  void setNotifier(std::function<void()> notify);

  // The topic's value becomes `payload`; unchanged values are not sent again.
  void set(const std::string& topic, std::string payload);

  // A topic of two values, `off` at first, that from then on changes only
  // through setSwitch(): its changes are taken in at the sender's next look
  // (takeDue, nextDue, value, resendAll) as set() with each would have left
  // them. Made before any thread switches it; at most kMaxSwitches.
  static constexpr std::size_t kMaxSwitches = 16;
  std::size_t addSwitch(const std::string& topic, std::string off, std::string on);
  // Any thread, with neither a lock nor a wait.
  void setSwitch(std::size_t id, bool on);

  // Everything again, as it stands now (a new connection): only the newest
  // value of each topic.
  void resendAll();
  // What is due at `now`, in the order the topics first became due to be
  // sent, a topic's older unsent value just before its newest; each is
  // counted sent. At most `limit`: a pair cut by it has its newest due at
  // once.
  std::vector<Message> takeDue(Clock::time_point now, std::size_t limit);
  // When the next pending topic comes due; nothing when none is pending.
  std::optional<Clock::time_point> nextDue();
  std::optional<std::string> value(const std::string& topic);

 private:
  struct Entry {
    std::string payload;  // the newest
    // Unsent and older than payload, which differs from it; only while pending.
    std::optional<std::string> before;
    bool pending = false;
    std::optional<Clock::time_point> lastSent;
    // The pending topics, oldest first, linked through their entries (which
    // never move): a change on a step's path allocates nothing.
    const std::string* topic = nullptr;
    Entry* prev = nullptr;
    Entry* next = nullptr;
  };
  struct Switch {
    // The newest value (bit 0) and whether it changed since the last look.
    std::atomic<std::uint32_t> state{0};
    Entry* entry = nullptr;
    std::string values[2];
  };
  static constexpr std::uint32_t kChanged = 2;
  // Under the lock: false when `payload` was the value already.
  bool change(Entry& e, std::string payload);
  void takeSwitchesIn();
  void notify() const;
  void queue(Entry& e);
  void unqueue(Entry& e);

  Clock::duration spacing_;
  std::mutex mutex_;
  std::map<std::string, Entry> entries_;
  std::array<Switch, kMaxSwitches> switches_;
  std::size_t switchCount_ = 0;
  // Read without the lock; every notifier stays until the store goes, so
  // a change racing setNotifier() never calls one that is gone.
  std::atomic<const std::function<void()>*> notify_{nullptr};
  std::vector<std::unique_ptr<const std::function<void()>>> notifiers_;
  Entry* first_ = nullptr;
  Entry* last_ = nullptr;
};

}  // namespace brevant::mqtt
