/*
 * Hands state messages to the platform layer's service manager call and builds status text that
 * fits one line.
 */
#include "tools/service_notify.h"

#include <cstdlib>

#include "platform/service_manager.h"

namespace brevant::tools {

bool notifyService(const std::string& message, const char* notifySocket) {
  return platform::notifyServiceManager(message, notifySocket);
}

bool notifyService(const std::string& message) {
  const char* socket = std::getenv("NOTIFY_SOCKET");
  // An unset or empty variable returns false before any send is tried.
  return socket != nullptr && *socket != '\0' && notifyService(message, socket);
}

std::string statusMessage(const std::string& text) {
  std::string s = "STATUS=" + text;
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

}  // namespace brevant::tools
