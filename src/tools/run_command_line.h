#pragma once
// brevant-run's command line, defined once for the parse, the help and the
// man page.

#include <optional>
#include <string>

#include "tools/command_line.h"
#include "tools/mqtt_options.h"

namespace brevant::tools {

struct RunArguments {
  bool byClock = false;
  bool byTimer = false;
  bool allOff = false;
  bool events = false;
  bool list = false;
  bool waitForBoard = false;
  bool exitOnLoss = false;
  bool catchUp = false;
  std::optional<int> card;  // none: the first board found
  std::string file;
  MqttArguments mqtt;
};

inline constexpr int kRunOk = 0;
inline constexpr int kRunFailed = 1;
inline constexpr int kRunNoCard = 3;
inline constexpr int kRunOtherInstance = 4;
inline constexpr int kRunBoardLost = 5;

// Binds every option of brevant-run to `into`; a parse that leaves no
// mode, or a mode without its file, is a usage error.
void defineRunCommandLine(CommandLine& line, RunArguments& into);

}  // namespace brevant::tools
