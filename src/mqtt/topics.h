#pragma once
// The topics one board is seen and driven on, under one prefix, and the
// payloads of its state. Published state is retained; the command result
// is not.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brevant::mqtt {

struct Topics {
  explicit Topics(std::string root) : prefix(std::move(root)) {}
  std::string prefix;

  std::string availability() const { return prefix + "/availability"; }
  std::string output(int n) const { return prefix + "/output/" + std::to_string(n); }    // 1..8
  std::string input(int n) const { return prefix + "/input/" + std::to_string(n); }      // 1..5
  std::string analog(int n) const { return prefix + "/analog/" + std::to_string(n); }    // 1..2
  std::string counter(int n) const { return prefix + "/counter/" + std::to_string(n); }  // 1..2
  std::string status() const { return prefix + "/run/status"; }
  std::string mode() const { return prefix + "/run/mode"; }
  std::string steps() const { return prefix + "/run/steps"; }
  std::string file() const { return prefix + "/run/file"; }
  std::string command() const { return prefix + "/command"; }
  std::string result() const { return prefix + "/command/result"; }
};

inline constexpr const char* kOnline = "online";
inline constexpr const char* kOffline = "offline";
inline const char* onOff(bool on) { return on ? "ON" : "OFF"; }

// lorimet/<host>/card<N>, the host name made a single topic level.
std::string defaultPrefix(std::string_view hostName, int card);

// Why a prefix cannot be used (empty: it can): it must be plain text of
// whole levels, with no wildcard, and leave room for the topics under it.
std::string prefixProblem(std::string_view prefix);

// Letters, digits, '_' and '-' only, for Home Assistant's ids.
std::string idText(std::string_view s);

}  // namespace brevant::mqtt
