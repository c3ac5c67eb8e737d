#pragma once
// Tells a service manager how the run stands: READY=1, STATUS=..., STOPPING=1,
// one datagram to $NOTIFY_SOCKET each. Without that variable (or on Windows)
// it does nothing.

#include <string>

namespace brevant::tools {

// The socket's address from `notifySocket` ($NOTIFY_SOCKET): a path, or
// '@' for Linux's abstract namespace. False when there is none or the
// datagram was not taken.
bool notifyService(const std::string& message, const char* notifySocket);
// The same, to $NOTIFY_SOCKET.
bool notifyService(const std::string& message);

// One STATUS= message: line breaks would end the field, so they become spaces.
std::string statusMessage(const std::string& text);

}  // namespace brevant::tools
