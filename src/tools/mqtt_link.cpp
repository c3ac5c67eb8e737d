/*
 * Ties a program's run to an MQTT broker, or refuses --mqtt in a build without the client.
 * MqttLink::make checks the arguments and builds a Link; tap wraps the program's sinks before the
 * program exists; start then creates the Bridge and starts the client. Changes flow from the sinks
 * through the Bridge to the StateStore shared with the client, and command payloads flow back from
 * the client through the Bridge to the Program.
 */
#include "tools/mqtt_link.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#ifdef LORIMET_MQTT
#include "mqtt/bridge.h"
#include "mqtt/broker.h"
#include "mqtt/client.h"
#include "mqtt/discovery.h"
#include "mqtt/system.h"
#endif

namespace brevant::tools {

#ifndef LORIMET_MQTT

std::unique_ptr<MqttLink> MqttLink::make(const MqttArguments& args, int, std::string* error) {
  if (!args.url.empty()) *error = "brevant-run: --mqtt: this build has no MQTT client";
  return nullptr;
}

#else

namespace {

using namespace brevant::mqtt;

// A blink faster than this shows its latest state at the next slot.
constexpr auto kSpacing = std::chrono::milliseconds(50);
constexpr auto kCloseLimit = std::chrono::milliseconds(2000);

class Link final : public MqttLink {
 public:
  Link(ClientOptions options, Topics topics, bool commands)
      : topics_(topics),
        commands_(commands),
        store_(kSpacing),
        client_(std::move(options), store_, [this](std::string payload) {
          if (Bridge* b = bridge()) b->command(payload);
        }) {}

  ~Link() override { close(); }

  void tap(ProgramSinks& sinks) override {
    post_ = sinks.post;
    // The bridge only stores what changed: a step or a poll need not wait
    // for the main thread to pass it on, unless another sink needs that.
    sinks.lightsOnAnyThread = !sinks.lights && !sinks.inputLights;
    // Wrapped only after the flag above is worked out, since from here on sinks.lights is set in
    // any case. An earlier sink is kept and called first; until start() has published the bridge,
    // it alone hears of a change.
    sinks.lights = [this, old = std::move(sinks.lights)](std::int32_t code) {
      if (old) old(code);
      if (Bridge* b = bridge()) b->outputCode(code);
    };
    sinks.inputLights = [this, old = std::move(sinks.inputLights)](const InputReading& r) {
      if (old) old(r);
      if (Bridge* b = bridge()) b->reading(r);
    };
    sinks.run.controlsChanged = [this, old = std::move(sinks.run.controlsChanged)](const RunControls& c) {
      if (old) old(c);
      if (bridge_ && program_) bridge_->runChanged(program_->sequencer().state(), c);
    };
    sinks.run.progress = [this, old = std::move(sinks.run.progress)](std::int64_t n) {
      if (old) old(n);
      if (bridge_) bridge_->steps(n);
    };
  }

  // Needs tap() to have run, as the bridge is given the poster saved there. The operations hold
  // the program by reference, so it must outlive every command that may still reach them.
  void start(Program& program, const std::string& fileName) override {
    program_ = &program;
    Operations ops;
    ops.runByClock = [&program] { return program.runByClock(); };
    ops.runByTimer = [&program] { return program.runByTimer(); };
    ops.stop = [&program] { program.stop(); };
    ops.testDown = [&program](int n) { program.testDown(n); };
    ops.testUp = [&program](int n) { program.testUp(n); };
    ops.resetCounter = [&program](int n) { program.poller().resetCounter(n); };
    bridge_ = std::make_unique<Bridge>(
        topics_, store_, std::move(ops), post_,
        [this](int n, std::chrono::milliseconds d, std::function<void()> fn) { deadlines_.after(n, d, std::move(fn)); },
        [this](std::string topic, std::string payload) { client_.publishOnce(topic, std::move(payload)); });
    // Pairs with the acquire load in bridge(): another thread sees either null, and drops its
    // change or command, or a fully built Bridge.
    shared_.store(bridge_.get(), std::memory_order_release);
    bridge_->file(fileName);
    bridge_->steps(program.sequencer().stepsDone());
    program.showControls();
    if (const std::string why = client_.start(); !why.empty())
      std::fprintf(stderr, "brevant-run: --mqtt: %s; the run goes on without it\n", why.c_str());
  }

  bool takesCommands() const override { return commands_; }

  void close() override {
    if (closed_) return;
    closed_ = true;
    // Comes before the wait so that the off states are among the values it lets out. The wait
    // sleeps at most 20 times 10 ms, 200 ms in all, and ends early once the client is disconnected
    // or nothing is due.
    if (bridge_) bridge_->allOutputsOff();
    // Lets the last values go out before the `offline`.
    for (int i = 0; i < 20 && client_.connected() && store_.nextDue(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    client_.close(kCloseLimit);
  }

 private:
  Topics topics_;
  bool commands_;
  // Must stay declared above client_, which is constructed with it.
  StateStore store_;
  Deadlines deadlines_;
  Client client_;
  // Declared after the store, the deadlines and the client, so it is destroyed before them; its
  // callbacks use the latter two through this Link.
  std::unique_ptr<Bridge> bridge_;
  // The bridge for the sinks and the commands, which may run on other
  // threads than the one that made it.
  std::atomic<Bridge*> shared_{nullptr};
  Bridge* bridge() const { return shared_.load(std::memory_order_acquire); }
  platform::UiCall::Poster post_;
  Program* program_ = nullptr;
  bool closed_ = false;
};

}  // namespace

// A null result has two meanings, told apart by `error`: left untouched when no URL was given,
// filled when an option is unusable. The caller should pass it in empty.
std::unique_ptr<MqttLink> MqttLink::make(const MqttArguments& args, int card, std::string* error) {
  if (args.url.empty()) return nullptr;
  std::string why;
  const auto broker = parseBrokerUrl(args.url, &why);
  if (!broker) {
    *error = "brevant-run: --mqtt: " + why;
    return nullptr;
  }
  if (broker->tls) {
    if (const std::string p = tlsProblem(!args.ca.empty()); !p.empty()) {
      *error = "brevant-run: --mqtt: " + p;
      return nullptr;
    }
  }
  const std::string host = hostName();
  const std::string prefix = args.topic.empty() ? defaultPrefix(host, card) : args.topic;
  if (const std::string p = prefixProblem(prefix); !p.empty()) {
    *error = "brevant-run: --mqtt-topic: " + p;
    return nullptr;
  }
  ClientOptions o;
  o.broker = *broker;
  o.clientId = "lorimet-" + idText(prefix);
  // Without a user no password is looked up at all. A password file wins over the environment, and
  // an unreadable one ends the attempt instead of falling back to the variable; an empty variable
  // counts as unset.
  if (!args.user.empty()) {
    o.user = args.user;
    if (!args.passwordFile.empty()) {
      o.password = readPasswordFile(args.passwordFile, &why);
      if (!o.password) {
        *error = "brevant-run: --mqtt-password-file: " + why;
        return nullptr;
      }
    } else if (const char* env = std::getenv(kMqttPasswordVariable); env && *env) {
      o.password = env;
    }
  }
  o.caFile = args.ca;
  if (!o.caFile.empty() && !broker->tls) {
    *error = "brevant-run: --mqtt-ca: the broker is not mqtts://";
    return nullptr;
  }
  const Topics topics(prefix);
  o.willTopic = topics.availability();
  if (args.commands) o.commandTopic = topics.command();
  DiscoveryInfo info;
  info.card = card;
  info.node = host + "_card" + std::to_string(card);
  // A prefix given by the user also names the node: host "pi" with card 0 gives "pi_card0", but
  // --mqtt-topic hall gives "hall".
  if (!args.topic.empty()) info.node = prefix;
  info.softwareVersion = LORIMET_VERSION;
  info.commands = args.commands;
  o.discovery = discoveryMessages(topics, info);
  return std::make_unique<Link>(std::move(o), topics, args.commands);
}

#endif

}  // namespace brevant::tools
