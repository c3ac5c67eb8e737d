#pragma once
// Where the broker is and how we log in: from brevant-run's options.

#include <optional>
#include <string>
#include <string_view>

namespace brevant::mqtt {

struct BrokerAddress {
  std::string host;
  int port = 1883;
  bool tls = false;
  friend bool operator==(const BrokerAddress&, const BrokerAddress&) = default;
};

// mqtt://host[:port] or mqtts://host[:port]; an IPv6 host in brackets.
// Empty `why` on success.
std::optional<BrokerAddress> parseBrokerUrl(std::string_view url, std::string* why);

// The first line of a file only its owner may read or write (no access
// for group or others), without its line end. Refused otherwise, with why.
std::optional<std::string> readPasswordFile(const std::string& path, std::string* why);

}  // namespace brevant::mqtt
