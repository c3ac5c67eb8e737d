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
    if (!added && e.payload == payload && (e.pending || e.lastSent)) return;
    if (e.pending) {
      if (!e.before) {
        e.before = std::move(e.payload);
      } else if (*e.before == payload) {
        e.before.reset();  // back where the unsent changes began: one message shows it
      }
    }
    e.payload = std::move(payload);
    if (!e.pending) {
      e.pending = true;
      order_.push_back(topic);
    }
    notify = notify_;
  }
  if (notify) notify();
}

void StateStore::resendAll() {
  std::lock_guard lock(mutex_);
  order_.clear();
  for (auto& [topic, e] : entries_) {
    e.pending = true;
    e.before.reset();
    e.lastSent.reset();
    order_.push_back(topic);
  }
}

std::vector<Message> StateStore::takeDue(Clock::time_point now, std::size_t limit) {
  std::lock_guard lock(mutex_);
  std::vector<Message> out;
  for (auto it = order_.begin(); it != order_.end() && out.size() < limit;) {
    Entry& e = entries_[*it];
    if (e.lastSent && now - *e.lastSent < spacing_) {
      ++it;
      continue;
    }
    if (e.before) {
      out.push_back({*it, *std::exchange(e.before, std::nullopt)});
      if (out.size() >= limit) {
        ++it;  // the newest stays due now: it completes the pair
        continue;
      }
    }
    out.push_back({*it, e.payload});
    e.pending = false;
    e.lastSent = now;
    it = order_.erase(it);
  }
  return out;
}

std::optional<StateStore::Clock::time_point> StateStore::nextDue() const {
  std::lock_guard lock(mutex_);
  std::optional<Clock::time_point> next;
  for (const auto& topic : order_) {
    const Entry& e = entries_.at(topic);
    const auto due = e.lastSent ? *e.lastSent + spacing_ : Clock::time_point::min();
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
