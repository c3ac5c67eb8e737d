#pragma once
// The retained state as it stands, and what of it is still to be sent. A
// topic holds its newest value and, while unsent, the oldest value not sent
// yet: a subscriber then sees a change even when it was undone before the
// sender got to it (a blink's ON and the closing OFF microseconds later),
// and memory stays at most two values per topic however slow the broker.
// A topic is sent at most once per `spacing`, that pair going together as
// one send (blinks faster than that show their first and latest state at
// the next slot). Any thread; never waits on the network.

#include <chrono>
#include <functional>
#include <map>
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

  // Called after every set() that leaves something to send (the sender's
  // wake-up); must not call back into the store.
  void setNotifier(std::function<void()> notify);

  // The topic's value becomes `payload`; unchanged values are not sent again.
  void set(const std::string& topic, std::string payload);
  // Everything again, as it stands now (a new connection): only the newest
  // value of each topic.
  void resendAll();
  // What is due at `now`, in the order the topics first became due to be
  // sent, a topic's older unsent value just before its newest; each is
  // counted sent. At most `limit`: a pair cut by it has its newest due at
  // once.
  std::vector<Message> takeDue(Clock::time_point now, std::size_t limit);
  // When the next pending topic comes due; nothing when none is pending.
  std::optional<Clock::time_point> nextDue() const;
  std::optional<std::string> value(const std::string& topic) const;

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
  void queue(Entry& e);
  void unqueue(Entry& e);

  Clock::duration spacing_;
  mutable std::mutex mutex_;
  std::map<std::string, Entry> entries_;
  std::function<void()> notify_;
  Entry* first_ = nullptr;
  Entry* last_ = nullptr;
};

}  // namespace brevant::mqtt
