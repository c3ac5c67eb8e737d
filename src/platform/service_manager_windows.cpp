/*
 * Reports failure for every message, without looking at either argument.
 */
#include "platform/service_manager.h"

namespace brevant::platform {

bool notifyServiceManager(const std::string&, const char*) { return false; }

}  // namespace brevant::platform
