/*
 * Turns the broker option into host, port and TLS flag, and reads the login password from a file.
 * Both functions return nullopt on failure with the reason in `why`, which may be null, and clear
 * it on success.
 */
#include "mqtt/broker.h"

#include "mqtt/system.h"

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
  // Only one slash is dropped; a second one stays and fails the host or port check.
  if (!url.empty() && url.back() == '/') url.remove_suffix(1);
  std::string_view port;
  if (!url.empty() && url.front() == '[') {
    const auto close = url.find(']');
    if (close == std::string_view::npos) return fail("no ']' after the IPv6 address");
    // For "[::1]:1884" the bracket closes at index 4, so three characters, "::1", are the host and
    // ":1884" is the rest.
    a.host = std::string(url.substr(1, close - 1));
    const auto rest = url.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return fail("text after the IPv6 address");
      port = rest.substr(1);
      if (port.empty()) return fail("no port after ':'");
    }
  } else {
    // Splits at the first colon, so an IPv6 address without brackets fails: "fe80::1" leaves ":1"
    // as its port.
    const auto colon = url.find(':');
    a.host = std::string(url.substr(0, colon));
    if (colon != std::string_view::npos) {
      port = url.substr(colon + 1);
      if (port.empty()) return fail("no port after ':'");
    }
  }
  if (a.host.empty()) return fail("no host");
  // The cast keeps bytes from 0x80 up from turning negative and being taken for control
  // characters.
  for (const char c : a.host)
    if (c == '/' || c == '@' || c == '?' || c == '#' || static_cast<unsigned char>(c) <= 0x20)
      return fail("not a host name: " + a.host);
  if (!port.empty()) {
    int n = 0;
    for (const char c : port) {
      // Testing n before it grows keeps it at 655359 or less, so a long row of digits cannot
      // overflow; the check after the loop catches 0 and a last digit that goes too far.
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
  std::string problem;
  std::optional<std::string> text = readOwnerOnlyFile(path, &problem);
  if (text) {
    // Cutting at either character handles CRLF too. A blank first line is refused as empty, even
    // if text follows.
    const auto end = text->find_first_of("\r\n");
    if (end != std::string::npos) text->resize(end);
    if (text->empty()) {
      problem = "empty";
      text.reset();
    }
  }
  if (why) *why = text ? std::string() : path + ": " + problem;
  return text;
}

}  // namespace brevant::mqtt
