#pragma once
// The service manager's notification socket ($NOTIFY_SOCKET under systemd).

#include <string>

namespace brevant::platform {

// One datagram with `message` to the socket at `socket`: a path, or '@' for
// Linux's abstract namespace. False when there is none, it is no such
// address, or the datagram was not taken; always false on Windows, which has
// no such manager.
bool notifyServiceManager(const std::string& message, const char* socket);

}  // namespace brevant::platform
