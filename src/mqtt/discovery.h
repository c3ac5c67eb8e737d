#pragma once
// Home Assistant's discovery: one retained config message per entity, all
// of one device, all tied to the availability topic.

#include <string>
#include <vector>

#include "mqtt/topics.h"

namespace brevant::mqtt {

struct Message {
  std::string topic;
  std::string payload;
  friend bool operator==(const Message&, const Message&) = default;
};

struct DiscoveryInfo {
  int card = 0;
  std::string node;  // unique among the boards of the bus: host and card
  std::string softwareVersion;
  bool commands = false;  // buttons only when the bus may command
};

// Under homeassistant/: binary sensors for the outputs and digital
// inputs, sensors for the analog inputs, counters and run, buttons for
// the commands.
std::vector<Message> discoveryMessages(const Topics& topics, const DiscoveryInfo& info);

// A JSON string literal, quotes included.
std::string jsonString(std::string_view s);

}  // namespace brevant::mqtt
