/*
 * Answers with constants and empty bodies and keeps no state, so the calls may come in any order.
 */
#include "platform/console.h"

namespace brevant::platform {

void readStandardInputAsBytes() {}

void showUtf8OnConsole() {}

bool asksHelpTheSystemWay(int, char**) { return false; }

std::optional<std::filesystem::path> standardInputFile() { return std::filesystem::path("/dev/stdin"); }

}  // namespace brevant::platform
