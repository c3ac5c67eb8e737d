#include "mqtt/broker.h"

#include <cerrno>
#include <cstring>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace brevant::mqtt {

std::optional<BrokerAddress> parseBrokerUrl(std::string_view url, std::string* why) {
  BrokerAddress a;
  const auto fail = [why](std::string text) -> std::optional<BrokerAddress> {
    if (why) *why = std::move(text);
    return std::nullopt;
  };
  if (url.substr(0, 7) == "mqtt://") {
    url.remove_prefix(7);
  } else if (url.substr(0, 8) == "mqtts://") {
    url.remove_prefix(8);
    a.tls = true;
    a.port = 8883;
  } else {
    return fail("not mqtt://host[:port] or mqtts://host[:port]");
  }
  if (!url.empty() && url.back() == '/') url.remove_suffix(1);
  std::string_view port;
  if (!url.empty() && url.front() == '[') {
    const auto close = url.find(']');
    if (close == std::string_view::npos) return fail("no ']' after the IPv6 address");
    a.host = std::string(url.substr(1, close - 1));
    const auto rest = url.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return fail("text after the IPv6 address");
      port = rest.substr(1);
      if (port.empty()) return fail("no port after ':'");
    }
  } else {
    const auto colon = url.find(':');
    a.host = std::string(url.substr(0, colon));
    if (colon != std::string_view::npos) {
      port = url.substr(colon + 1);
      if (port.empty()) return fail("no port after ':'");
    }
  }
  if (a.host.empty()) return fail("no host");
  for (const char c : a.host)
    if (c == '/' || c == '@' || c == '?' || c == '#' || static_cast<unsigned char>(c) <= 0x20)
      return fail("not a host name: " + a.host);
  if (!port.empty()) {
    int n = 0;
    for (const char c : port) {
      if (c < '0' || c > '9' || n > 65535) return fail("not a port: " + std::string(port));
      n = n * 10 + (c - '0');
    }
    if (n < 1 || n > 65535) return fail("not a port: " + std::string(port));
    a.port = n;
  }
  if (why) why->clear();
  return a;
}

std::optional<std::string> readPasswordFile(const std::string& path, std::string* why) {
  const auto fail = [&](std::string text) -> std::optional<std::string> {
    if (why) *why = path + ": " + std::move(text);
    return std::nullopt;
  };
#ifdef _WIN32
  (void)path;
  return fail("password files are not read on Windows; use the environment");
#else
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return fail(std::strerror(errno));
  struct stat st {};
  std::string text;
  bool ok = ::fstat(fd, &st) == 0;
  if (ok && !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail("not a regular file");
  }
  if (ok && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    ::close(fd);
    return fail("others than its owner may read or write it (chmod 600 it)");
  }
  if (ok && st.st_uid != ::geteuid() && st.st_uid != 0) {
    ::close(fd);
    return fail("owned by another user");
  }
  char buf[512];
  for (;;) {
    const auto n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    if (text.size() > 4096) break;
  }
  ::close(fd);
  if (!ok) return fail(std::strerror(errno));
  const auto end = text.find_first_of("\r\n");
  if (end != std::string::npos) text.resize(end);
  if (text.empty()) return fail("empty");
  if (why) why->clear();
  return text;
#endif
}

}  // namespace brevant::mqtt
