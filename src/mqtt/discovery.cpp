/*
 * Builds the retained Home Assistant config messages for one board. Entities composes the node id
 * and the device block once; add() then wraps an entity's own JSON members in the frame that all
 * share and appends the result to one list, which discoveryMessages() fills in a fixed order and
 * hands out. The JSON is joined by hand, so text that is not a literal goes through jsonString()
 * on its way into a payload.
 */
#include "mqtt/discovery.h"

#include <cstdio>

#include "mqtt/command.h"

namespace brevant::mqtt {

// Escapes the quote, the backslash and bytes below 0x20; bytes from 0x80 up pass unchanged, so
// UTF-8 text stays as it is.
std::string jsonString(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    // Where char is signed, a byte such as 0xC3 would be negative and be taken for a control
    // character.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + '"';
}

namespace {

// Keeps references to both constructor arguments, so it must not outlive them.
class Entities {
 public:
  Entities(const Topics& t, const DiscoveryInfo& info) : topics_(t), info_(info) {
    // Set before device_, which embeds it. A node "pc.1" gives "lorimet_pc_1".
    node_ = "lorimet_" + idText(info.node);
    device_ = "{\"identifiers\":[" + jsonString(node_) +
              "],\"name\":" + jsonString("Lorimet card " + std::to_string(info.card)) +
              ",\"model\":\"K8055\",\"sw_version\":" + jsonString(info.softwareVersion) + "}";
  }

  // `fields`: the entity's own, as JSON members with a trailing comma.
  void add(const std::string& component, const std::string& object, const std::string& name,
           const std::string& fields) {
    // For node "pc", output 3 gets the id "lorimet_pc_output3" and the topic
    // homeassistant/binary_sensor/lorimet_pc/output3/config.
    const std::string id = node_ + "_" + object;
    out.push_back({"homeassistant/" + component + "/" + node_ + "/" + object + "/config",
                   "{\"name\":" + jsonString(name) + ",\"unique_id\":" + jsonString(id) + "," + fields +
                       "\"availability_topic\":" + jsonString(topics_.availability()) +
                       ",\"payload_available\":\"online\",\"payload_not_available\":\"offline\","
                       "\"device\":" +
                       device_ + "}"});
  }
  std::string state(const std::string& topic) { return "\"state_topic\":" + jsonString(topic) + ","; }
  // The same words as onOff() in topics.h; the two have to change together.
  std::string onOff() { return "\"payload_on\":\"ON\",\"payload_off\":\"OFF\","; }
  // The payload comes from commandText(), so a press sends text that parseCommand() reads back as
  // `c`.
  void button(const std::string& object, const std::string& name, const Command& c) {
    add("button", object, name,
        "\"command_topic\":" + jsonString(topics_.command()) + ",\"payload_press\":" + jsonString(commandText(c)) +
            ",");
  }

  std::vector<Message> out;

 private:
  const Topics& topics_;
  const DiscoveryInfo& info_;
  std::string node_;
  std::string device_;
};

}  // namespace

std::vector<Message> discoveryMessages(const Topics& topics, const DiscoveryInfo& info) {
  Entities e(topics, info);
  for (int n = 1; n <= 8; ++n)
    e.add("binary_sensor", "output" + std::to_string(n), "Output " + std::to_string(n),
          e.state(topics.output(n)) + e.onOff());
  for (int n = 1; n <= 5; ++n)
    e.add("binary_sensor", "input" + std::to_string(n), "Input " + std::to_string(n),
          e.state(topics.input(n)) + e.onOff());
  for (int n = 1; n <= 2; ++n) {
    e.add("sensor", "analog" + std::to_string(n), "Analog " + std::to_string(n),
          e.state(topics.analog(n)) + "\"state_class\":\"measurement\",");
    // total_increasing lets Home Assistant take a drop in the value for a reset, not for negative
    // use.
    e.add("sensor", "counter" + std::to_string(n), "Counter " + std::to_string(n),
          e.state(topics.counter(n)) + "\"state_class\":\"total_increasing\",");
  }
  e.add("sensor", "status", "Status", e.state(topics.status()));
  e.add("sensor", "mode", "Mode", e.state(topics.mode()));
  e.add("sensor", "steps", "Steps done", e.state(topics.steps()) + "\"state_class\":\"total_increasing\",");
  e.add("sensor", "file", "Sequence file", e.state(topics.file()));
  // Without commands the list ends at 21 entities; the buttons add 14.
  if (info.commands) {
    e.button("run_by_clock", "Run by clock", {CommandKind::RunByClock});
    e.button("run_by_timer", "Run by timer", {CommandKind::RunByTimer});
    e.button("stop", "Stop", {CommandKind::Stop});
    e.button("all_off", "All off", {CommandKind::AllOff});
    for (int n = 1; n <= 2; ++n)
      e.button("reset_counter" + std::to_string(n), "Reset counter " + std::to_string(n),
               {CommandKind::ResetCounter, n});
    for (int n = 1; n <= 8; ++n)
      e.button("test_output" + std::to_string(n), "Test output " + std::to_string(n),
               {CommandKind::TestOutput, n, kDefaultTestSeconds});
  }
  // A member of a local object is not moved by a plain return; without the move the whole list
  // would be copied.
  return std::move(e.out);
}

}  // namespace brevant::mqtt
