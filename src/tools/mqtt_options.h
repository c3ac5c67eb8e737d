#pragma once
// brevant-run's MQTT options, beside its own.

#include <string>

#include <CLI/CLI.hpp>

namespace brevant::tools {

struct MqttArguments {
  std::string url;  // empty: no broker
  std::string user;
  std::string passwordFile;
  std::string ca;
  std::string topic;  // empty: lorimet/<host>/card<N>
  bool commands = false;
};

// The environment variable that may hold the password instead of a file.
inline constexpr const char* kMqttPasswordVariable = "BREVANT_MQTT_PASSWORD";

void defineMqttOptions(CLI::App& app, MqttArguments& into);

}  // namespace brevant::tools
