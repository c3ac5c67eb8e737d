/*
 * Sends one datagram to a Unix socket through a descriptor opened and closed within the call.
 */
#include "platform/service_manager.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace brevant::platform {

bool notifyServiceManager(const std::string& message, const char* socket) {
  if (socket == nullptr) return false;
  const std::string path = socket;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // An empty string fails here too, since path[0] is then '\0'.
  if ((path[0] != '/' && path[0] != '@') || path.size() > sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  if (path[0] == '@') address.sun_path[0] = '\0';
  // An abstract name includes every byte up to this length, so the unused zeros must stay out:
  // "@ab" counts 3 past the offset.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const ssize_t sent =
      ::sendto(fd, message.data(), message.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address), length);
  ::close(fd);
  return sent == static_cast<ssize_t>(message.size());
}

}  // namespace brevant::platform
