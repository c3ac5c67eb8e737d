#include "mqtt/state_store.h"

#include <algorithm>
#include <utility>

namespace brevant::mqtt {

void StateStore::setNotifier(std::function<void()> notify) {
  std::lock_guard lock(mutex_);
  notify_ = std::move(notify);
}

void StateStore::set(const std::string& topic, std::string payload) {
  std::function<void()> notify;
  {
    std::lock_guard lock(mutex_);
    auto [it, added] = entries_.try_emplace(topic);
    Entry& e = it->second;
    if (added) e.topic = &it->first;
    if (!added && e.payload == payload && (e.pending || e.lastSent)) return;
    if (e.pending) {
      if (!e.before) {
        e.before = std::move(e.payload);
      } else if (*e.before == payload) {
        e.before.reset();  // back where the unsent changes began: one message shows it
      }
    }
    e.payload = std::move(payload);
    if (!e.pending) queue(e);
    notify = notify_;
  }
  if (notify) notify();
}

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
  first_ = last_ = nullptr;
  for (auto& [topic, e] : entries_) {
    e.before.reset();
    e.lastSent.reset();
    queue(e);
  }
}

std::vector<Message> StateStore::takeDue(Clock::time_point now, std::size_t limit) {
  std::lock_guard lock(mutex_);
  std::vector<Message> out;
  for (Entry* e = first_; e && out.size() < limit;) {
    Entry* const next = e->next;
    if (e->lastSent && now - *e->lastSent < spacing_) {
      e = next;
      continue;
    }
    if (e->before) {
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

std::optional<StateStore::Clock::time_point> StateStore::nextDue() const {
  std::lock_guard lock(mutex_);
  std::optional<Clock::time_point> next;
  for (const Entry* e = first_; e; e = e->next) {
    const auto due = e->lastSent ? *e->lastSent + spacing_ : Clock::time_point::min();
    if (!next || due < *next) next = due;
  }
  return next;
}

std::optional<std::string> StateStore::value(const std::string& topic) const {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(topic);
  if (it == entries_.end()) return std::nullopt;
  return it->second.payload;
}

}  // namespace brevant::mqtt
