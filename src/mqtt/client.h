#pragma once
// The broker connection, on libmosquitto's own network thread, and a
// sender thread of ours that hands it the state store's due values. Our
// other threads only set values in the store and are never held up by the
// network; commands arrive on libmosquitto's thread and go to `onCommand`,
// which must hand them on without waiting.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "mqtt/broker.h"
#include "mqtt/change_bell.h"
#include "mqtt/discovery.h"
#include "mqtt/state_store.h"

namespace brevant::mqtt {

struct ClientOptions {
  BrokerAddress broker;
  std::string clientId;
  std::optional<std::string> user;
  std::optional<std::string> password;
  std::string caFile;        // TLS: empty takes the system's certificates
  std::string willTopic;     // the availability topic
  std::string commandTopic;  // empty: nothing is subscribed
  // The discovery config, sent at every connection before the state.
  std::vector<Message> discovery;
};

class Client {
 public:
  Client(ClientOptions options, StateStore& store, std::function<void(std::string payload)> onCommand);
  // close() if it was not called.
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Connects in the background, with back-off from 1 s to 30 s while the
  // broker cannot be reached. Empty on success, else why it cannot start.
  std::string start();
  // Not retained, not resent: a command's result.
  void publishOnce(const std::string& topic, std::string payload);
  // Says `offline` and disconnects: waits at most `limit` for the broker
  // to take it, not at all while not connected.
  void close(std::chrono::milliseconds limit);

  bool connected() const { return connected_; }
  // Why the last connection attempt failed, for the journal; empty if none.
  std::string lastProblem() const;

 private:
  struct Mosq;
  friend struct Callbacks;
  void sendLoop();
  void connectedWith(int rc);
  void disconnected(int rc);
  void published();
  bool publish(const Message& m, bool retain);

  ClientOptions options_;
  StateStore& store_;
  std::function<void(std::string)> onCommand_;
  std::unique_ptr<Mosq> mosq_;
  std::atomic<bool> connected_{false};
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::condition_variable acked_;  // for close()
  ChangeBell bell_;                // wakes the sender
  int inflight_ = 0;               // QoS 1 messages the broker has not acknowledged
  std::deque<Message> once_;
  bool resendDiscovery_ = false;
  std::string lastProblem_;
  std::thread sender_;
  bool started_ = false;
  bool closed_ = false;
};

}  // namespace brevant::mqtt
