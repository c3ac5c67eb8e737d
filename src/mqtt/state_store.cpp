/*
 * Keeps the newest value of each topic and a linked list of the topics still to be sent. set()
 * writes an entry under the lock and queues it; setSwitch() only flips an atomic, which
 * takeSwitchesIn() turns into the same kind of change when the sender next looks. takeDue() then
 * hands out what the spacing allows and takes it off the list. The notifier is called after the
 * lock is released.
 */
#include "mqtt/state_store.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace brevant::mqtt {

void StateStore::setNotifier(std::function<void()> notify) {
  std::lock_guard lock(mutex_);
  // Stays null for an empty function, and notify() then does nothing.
  const std::function<void()>* now = nullptr;
  if (notify) {
    notifiers_.push_back(std::make_unique<const std::function<void()>>(std::move(notify)));
    now = notifiers_.back().get();
  }
  // Pairs with the acquire in notify(): a thread that sees the pointer also sees the finished
  // function behind it.
  notify_.store(now, std::memory_order_release);
}

void StateStore::notify() const {
  if (const auto* n = notify_.load(std::memory_order_acquire)) (*n)();
}

bool StateStore::change(Entry& e, std::string payload) {
  // A new entry is neither pending nor sent, so a first value that is empty still gets queued.
  if (e.payload == payload && (e.pending || e.lastSent)) return false;
  // With OFF sent, ON queues the topic; OFF then makes before ON and payload OFF; another ON drops
  // before, and a single ON goes out. A value in the middle of a longer run is forgotten.
  if (e.pending) {
    if (!e.before) {
      e.before = std::move(e.payload);
    } else if (*e.before == payload) {
      e.before.reset();  // back where the unsent changes began: one message shows it
    }
  }
  e.payload = std::move(payload);
  // A topic already pending keeps its place in the list.
  if (!e.pending) queue(e);
  return true;
}

void StateStore::set(const std::string& topic, std::string payload) {
  {
    std::lock_guard lock(mutex_);
    auto [it, added] = entries_.try_emplace(topic);
    // Map nodes do not move, so the entry can point at its own key.
    if (added) it->second.topic = &it->first;
    if (!change(it->second, std::move(payload))) return;
  }
  notify();
}

std::size_t StateStore::addSwitch(const std::string& topic, std::string off, std::string on) {
  std::size_t id = 0;
  {
    std::lock_guard lock(mutex_);
    if (switchCount_ == kMaxSwitches) throw std::length_error("StateStore: too many switches");
    auto [it, added] = entries_.try_emplace(topic);
    if (added) it->second.topic = &it->first;
    id = switchCount_++;
    Switch& s = switches_[id];
    s.entry = &it->second;
    // Copied, as `off` is still needed for the first change below.
    s.values[0] = off;
    s.values[1] = std::move(on);
    s.state.store(0);
    if (!change(*s.entry, std::move(off))) return id;
  }
  notify();
  return id;
}

void StateStore::setSwitch(std::size_t id, bool on) {
  std::atomic<std::uint32_t>& state = switches_[id].state;
  const std::uint32_t value = on ? 1u : 0u;
  std::uint32_t was = state.load(std::memory_order_relaxed);
  do {
    if ((was & 1u) == value) return;
  } while (!state.compare_exchange_weak(was, kChanged | value));
  // The change before the sender's listening is read, as a change under
  // the lock would be: a sender that looked before it is woken.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  notify();
}

// The caller holds mutex_. Clearing kChanged leaves bit 0, and `was` still tells whether it had
// been set.
void StateStore::takeSwitchesIn() {
  for (std::size_t i = 0; i < switchCount_; ++i) {
    Switch& s = switches_[i];
    std::uint32_t was = s.state.load();
    while ((was & kChanged) != 0 && !s.state.compare_exchange_weak(was, was & 1u)) {
    }
    const bool on = (was & 1u) != 0;
    // Changed, yet as it was at the last look: it was the other way meanwhile.
    if ((was & kChanged) != 0 && s.entry->payload == s.values[on]) change(*s.entry, s.values[!on]);
    change(*s.entry, s.values[on]);
  }
}

// The entry must not be in the list already, or its neighbours' links would break.
void StateStore::queue(Entry& e) {
  e.pending = true;
  e.prev = last_;
  e.next = nullptr;
  (last_ ? last_->next : first_) = &e;
  last_ = &e;
}

void StateStore::unqueue(Entry& e) {
  e.pending = false;
  (e.prev ? e.prev->next : first_) = e.next;
  (e.next ? e.next->prev : last_) = e.prev;
  e.prev = e.next = nullptr;
}

void StateStore::resendAll() {
  std::lock_guard lock(mutex_);
  // Before the entries are reset, so that a switch's passing value is dropped with the other old
  // ones.
  takeSwitchesIn();
  // The links left in the entries do no harm: queue() overwrites them, in topic order.
  first_ = last_ = nullptr;
  for (auto& [topic, e] : entries_) {
    e.before.reset();
    e.lastSent.reset();
    queue(e);
  }
}

std::vector<Message> StateStore::takeDue(Clock::time_point now, std::size_t limit) {
  std::lock_guard lock(mutex_);
  takeSwitchesIn();
  std::vector<Message> out;
  for (Entry* e = first_; e && out.size() < limit;) {
    // Read first, because unqueue() clears the links.
    Entry* const next = e->next;
    if (e->lastSent && now - *e->lastSent < spacing_) {
      e = next;
      continue;
    }
    if (e->before) {
      // With ON and OFF waiting and a limit of 1, this call returns ON; lastSent is untouched, so
      // the next call returns OFF without waiting for the spacing.
      out.push_back({*e->topic, *std::exchange(e->before, std::nullopt)});
      if (out.size() >= limit) break;  // the newest stays due now: it completes the pair
    }
    out.push_back({*e->topic, e->payload});
    e->lastSent = now;
    unqueue(*e);
    e = next;
  }
  return out;
}

std::optional<StateStore::Clock::time_point> StateStore::nextDue() {
  std::lock_guard lock(mutex_);
  takeSwitchesIn();
  std::optional<Clock::time_point> next;
  for (const Entry* e = first_; e; e = e->next) {
    // A topic with no lastSent is due already, which the earliest possible time expresses. The
    // list is in order of queueing, not of due times, so all of it is searched.
    const auto due = e->lastSent ? *e->lastSent + spacing_ : Clock::time_point::min();
    if (!next || due < *next) next = due;
  }
  return next;
}

std::optional<std::string> StateStore::value(const std::string& topic) {
  std::lock_guard lock(mutex_);
  takeSwitchesIn();
  const auto it = entries_.find(topic);
  if (it == entries_.end()) return std::nullopt;
  return it->second.payload;
}

}  // namespace brevant::mqtt
