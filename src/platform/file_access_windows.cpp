/*
 * Gives fixed answers without looking at the file.
 */
#include "platform/file_access.h"

namespace brevant::platform {

std::string processHolding(const std::string&) { return {}; }

bool readWriteRefused(const std::string&) { return false; }

}  // namespace brevant::platform
