#include "mqtt/client.h"

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "mqtt/system.h"
#include "platform/background_priority.h"

namespace brevant::mqtt {
namespace {

// QoS 1 messages in flight at most: what the broker has not acknowledged
// stays in the store, one value per topic, instead of in a send queue.
constexpr int kWindow = 16;
// The changes of one moment (a second's steps, eight blinks' edges) come
// within a fraction of a millisecond: gathered before the sender takes
// them, so it does not contend with the steps for the store's lock.
constexpr auto kGather = std::chrono::milliseconds(2);
// While the board keeps changing (a run's steps, blinks) the sender looks
// by itself this often rather than being woken: a wake-up costs the step
// that gives it tens of microseconds on a virtual machine. After this long
// without sending it sleeps until a change rings.
constexpr auto kDozeLook = std::chrono::milliseconds(20);
constexpr auto kStayAwake = std::chrono::seconds(5);

std::once_flag libraryInit;

}  // namespace

struct Client::Mosq {
  mosquitto* m = nullptr;
  ~Mosq() {
    if (m) mosquitto_destroy(m);
  }
};

struct Callbacks {
  static void connect(mosquitto*, void* self, int rc) { static_cast<Client*>(self)->connectedWith(rc); }
  static void disconnect(mosquitto*, void* self, int rc) { static_cast<Client*>(self)->disconnected(rc); }
  static void publish(mosquitto*, void* self, int) { static_cast<Client*>(self)->published(); }
  static void message(mosquitto*, void* self, const mosquitto_message* m) {
    auto* c = static_cast<Client*>(self);
    if (!m || !m->topic || c->options_.commandTopic != m->topic) return;
    // Cut here already: a huge payload is refused whole, never copied whole.
    const auto len = static_cast<std::size_t>(std::max(0, m->payloadlen));
    const auto* bytes = static_cast<const char*>(m->payload);
    std::string payload = bytes ? std::string(bytes, std::min<std::size_t>(len, 4096)) : std::string();
    if (len > payload.size()) payload += std::string(1, '\0');  // marks it too long
    c->onCommand_(std::move(payload));
  }
};

Client::Client(ClientOptions options, StateStore& store, std::function<void(std::string)> onCommand)
    : options_(std::move(options)), store_(store), onCommand_(std::move(onCommand)), mosq_(std::make_unique<Mosq>()) {}

Client::~Client() { close(std::chrono::milliseconds(0)); }

std::string Client::start() {
  std::call_once(libraryInit, [] { mosquitto_lib_init(); });
  mosq_->m = mosquitto_new(options_.clientId.c_str(), true, this);
  if (!mosq_->m) return "cannot make an MQTT client";
  mosquitto* m = mosq_->m;
  mosquitto_int_option(m, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
  auto check = [](int rc, const char* what) {
    return rc == MOSQ_ERR_SUCCESS ? std::string() : std::string(what) + ": " + mosquitto_strerror(rc);
  };
  std::string why;
  if (options_.user) {
    why = check(
        mosquitto_username_pw_set(m, options_.user->c_str(), options_.password ? options_.password->c_str() : nullptr),
        "user name");
    if (!why.empty()) return why;
  }
  const std::string offline = kOffline;
  why = check(
      mosquitto_will_set(m, options_.willTopic.c_str(), static_cast<int>(offline.size()), offline.data(), 1, true),
      "last will");
  if (!why.empty()) return why;
  if (options_.broker.tls) {
    // The server's certificate and its name are always checked.
    why = check(mosquitto_tls_set(m, options_.caFile.empty() ? nullptr : options_.caFile.c_str(),
                                  options_.caFile.empty() ? systemCaFolder() : nullptr, nullptr, nullptr, nullptr),
                "TLS");
    if (why.empty()) why = check(mosquitto_tls_opts_set(m, 1, nullptr, nullptr), "TLS");
    if (why.empty()) why = check(mosquitto_tls_insecure_set(m, false), "TLS");
    if (!why.empty()) return why;
  }
  mosquitto_connect_callback_set(m, &Callbacks::connect);
  mosquitto_disconnect_callback_set(m, &Callbacks::disconnect);
  mosquitto_publish_callback_set(m, &Callbacks::publish);
  mosquitto_message_callback_set(m, &Callbacks::message);
  mosquitto_reconnect_delay_set(m, 1, 30, true);
  store_.setNotifier([this] { bell_.ring(); });
  // A broker not there yet is retried by the network thread.
  const int rc = mosquitto_connect_async(m, options_.broker.host.c_str(), options_.broker.port, 30);
  if (rc != MOSQ_ERR_SUCCESS) {
    std::lock_guard lock(mutex_);
    lastProblem_ = std::string("connecting: ") + (rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc));
  }
  // Started from a thread of low priority, which its thread inherits.
  int loop = MOSQ_ERR_SUCCESS;
  std::thread([&] {
    platform::lowerThreadPriority();
    loop = mosquitto_loop_start(m);
  }).join();
  why = check(loop, "MQTT thread");
  if (!why.empty()) return why;
  sender_ = std::thread([this] { sendLoop(); });
  started_ = true;
  return {};
}

void Client::connectedWith(int rc) {
  if (rc != 0) {
    std::lock_guard lock(mutex_);
    lastProblem_ = std::string("the broker refused us: ") + mosquitto_connack_string(rc);
    return;
  }
  if (!options_.commandTopic.empty()) mosquitto_subscribe(mosq_->m, nullptr, options_.commandTopic.c_str(), 1);
  {
    std::lock_guard lock(mutex_);
    inflight_ = 0;
    resendDiscovery_ = true;
    lastProblem_.clear();
  }
  store_.resendAll();
  connected_ = true;
  bell_.ringAlways();
}

void Client::disconnected(int rc) {
  {
    // Under the lock: close() waiting for the last acknowledgement sees it.
    std::lock_guard lock(mutex_);
    connected_ = false;
    if (rc != 0) lastProblem_ = "the connection was lost";
  }
  acked_.notify_all();
  bell_.ringAlways();
}

void Client::published() {
  {
    std::lock_guard lock(mutex_);
    inflight_ = std::max(0, inflight_ - 1);
  }
  acked_.notify_all();
  bell_.ringAlways();
}

bool Client::publish(const Message& msg, bool retain) {
  {
    std::lock_guard lock(mutex_);
    ++inflight_;
  }
  const int rc = mosquitto_publish(mosq_->m, nullptr, msg.topic.c_str(), static_cast<int>(msg.payload.size()),
                                   msg.payload.data(), 1, retain);
  if (rc != MOSQ_ERR_SUCCESS) {
    std::lock_guard lock(mutex_);
    inflight_ = std::max(0, inflight_ - 1);
    return false;
  }
  return true;
}

std::string Client::lastProblem() const {
  std::lock_guard lock(mutex_);
  return lastProblem_;
}

void Client::publishOnce(const std::string& topic, std::string payload) {
  {
    std::lock_guard lock(mutex_);
    if (once_.size() >= 64) once_.pop_front();  // a flood of replies keeps only the newest
    once_.push_back({topic, std::move(payload)});
  }
  bell_.ringAlways();
}

void Client::sendLoop() {
  platform::lowerThreadPriority();
  auto lastSent = StateStore::Clock::now() - kStayAwake;
  for (;;) {
    const bool dozing = StateStore::Clock::now() - lastSent < kStayAwake;
    // Before anything is looked at: what changes after the look rings.
    bell_.listen(dozing);
    if (stopping_) return;
    const auto next = store_.nextDue();
    const auto now = StateStore::Clock::now();
    std::unique_lock lock(mutex_);
    const bool canSend = connected_ && inflight_ < kWindow;
    const bool work = resendDiscovery_ || !once_.empty() || (next && *next <= now);
    if (!canSend || !work) {
      lock.unlock();
      auto until = canSend && next ? *next : now + std::chrono::seconds(1);
      if (dozing) until = std::min(until, now + kDozeLook);
      const bool rung = bell_.wait(until);
      if (rung && !stopping_) std::this_thread::sleep_for(kGather);
      continue;
    }
    lastSent = now;
    const bool discovery = std::exchange(resendDiscovery_, false);
    std::deque<Message> once;
    once.swap(once_);
    const auto room = static_cast<std::size_t>(std::max(1, kWindow - inflight_));
    lock.unlock();
    bool ok = true;
    if (discovery)
      for (const auto& m : options_.discovery) ok = publish(m, true) && ok;
    for (const auto& m : once) ok = publish(m, false) && ok;
    for (const auto& m : store_.takeDue(now, room)) {
      if (!publish(m, true)) {
        ok = false;
        store_.set(m.topic, m.payload);  // again at the next connection
      }
    }
    lock.lock();
    if (!ok && discovery && !connected_) resendDiscovery_ = true;
  }
}

void Client::close(std::chrono::milliseconds limit) {
  if (closed_) return;
  closed_ = true;
  if (!started_) return;
  store_.setNotifier(nullptr);
  stopping_ = true;
  bell_.ringAlways();
  sender_.join();
  if (connected_ && limit.count() > 0) {
    publish({options_.willTopic, kOffline}, true);
    std::unique_lock lock(mutex_);
    acked_.wait_for(lock, limit, [this] { return inflight_ == 0 || !connected_; });
  }
  mosquitto_disconnect(mosq_->m);
  mosquitto_loop_stop(mosq_->m, false);
}

}  // namespace brevant::mqtt
