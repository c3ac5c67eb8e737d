#pragma once
// brevant-run's link to an MQTT broker: made from the options before the
// program, it taps the program's sinks and carries commands to it.

#include <memory>
#include <string>

#include "app/core/program.h"
#include "tools/mqtt_options.h"

namespace brevant::tools {

class MqttLink {
 public:
  virtual ~MqttLink() = default;
  // Nothing when --mqtt is not given; nothing and `error` set when an
  // option cannot be used (the run does not start).
  static std::unique_ptr<MqttLink> make(const MqttArguments& args, int card, std::string* error);

  // Before the program is made: the sinks also feed the bus.
  virtual void tap(ProgramSinks& sinks) = 0;
  // Once the program is made, on the UI thread; connects in the background.
  virtual void start(Program& program, const std::string& fileName) = 0;
  virtual bool takesCommands() const = 0;
  // After the closing report: every output off, `offline`, disconnected;
  // a broker that does not take it within a moment is not waited for.
  virtual void close() = 0;
};

}  // namespace brevant::tools
