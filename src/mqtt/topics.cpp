/*
 * Makes and checks the text that topics and ids are built from. defaultPrefix() and idText()
 * replace what does not fit, while prefixProblem() changes nothing and returns the reason for
 * refusing.
 */
#include "mqtt/topics.h"

namespace brevant::mqtt {

std::string defaultPrefix(std::string_view hostName, int card) {
  std::string host;
  for (const char c : hostName) {
    const auto u = static_cast<unsigned char>(c);
    // A wildcard or a level separator in a host name would split or widen the topic.
    host += (c == '/' || c == '+' || c == '#' || u < 0x21 || u > 0x7e) ? '_' : c;
  }
  if (host.empty()) host = "localhost";
  return "lorimet/" + host + "/card" + std::to_string(card);
}

std::string prefixProblem(std::string_view prefix) {
  // Must come first: front() and back() below need at least one character.
  if (prefix.empty()) return "the topic prefix is empty";
  if (prefix.size() > 200) return "the topic prefix is longer than 200 bytes";
  if (prefix.front() == '/' || prefix.back() == '/') return "the topic prefix begins or ends with '/'";
  if (prefix.find("//") != std::string_view::npos) return "the topic prefix has an empty level";
  if (prefix.front() == '$') return "topics beginning with '$' are the broker's";
  for (const char c : prefix) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '+' || c == '#') return "the topic prefix holds a wildcard ('+' or '#')";
    if (u < 0x20 || u == 0x7f) return "the topic prefix holds a control character";
  }
  return {};
}

std::string idText(std::string_view s) {
  std::string out;
  for (const char c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    out += ok ? c : '_';
  }
  return out;
}

}  // namespace brevant::mqtt
