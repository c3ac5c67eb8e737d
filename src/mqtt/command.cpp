/*
 * Parses a command payload into a verb and numbers, or into a refusal worded for the sender. The
 * payload passes the size and character checks before it is split into upper-case words, so the
 * verb comparisons ignore the sender's case. Two further functions go the other way, giving a
 * command's standard text and a printable form of a raw payload for replies.
 */
#include "mqtt/command.h"

#include <vector>

namespace brevant::mqtt {
namespace {

// Splits at spaces only; several in a row make no empty words. Case is changed for ASCII letters
// by hand, independent of the locale.
std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  std::string cur;
  for (const char c : s) {
    if (c == ' ') {
      if (!cur.empty()) out.push_back(std::move(cur));
      // A moved-from string has no specified content, so it is cleared before the next word.
      cur.clear();
    } else {
      cur += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

// Plain decimal in [lo, hi]; no sign, no leading zeros beyond one digit.
std::optional<int> number(const std::string& w, int lo, int hi) {
  // Two characters at most, so n cannot overflow. "05" is refused here, while "0" gets through and
  // falls to the range check.
  if (w.empty() || w.size() > 2 || (w.size() > 1 && w[0] == '0')) return std::nullopt;
  int n = 0;
  for (const char c : w) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < lo || n > hi) return std::nullopt;
  return n;
}

ParsedCommand refuse(std::string why) { return {std::nullopt, std::move(why)}; }
ParsedCommand accept(Command c) { return {c, {}}; }

}  // namespace

ParsedCommand parseCommand(std::string_view payload) {
  if (payload.size() > kMaxCommandBytes) return refuse("too long");
  // Trailing CR/LF from a hand-typed mosquitto_pub are let through.
  while (!payload.empty() && (payload.back() == '\n' || payload.back() == '\r')) payload.remove_suffix(1);
  // Tabs and line breaks inside the text are refused here, which leaves the space as the only
  // separator words() has to know.
  for (const char c : payload)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) return refuse("not plain text");
  const auto w = words(payload);
  if (w.empty()) return refuse("empty");
  const std::string& verb = w[0];
  // For verbs without arguments: "stop" is accepted, "stop now" is refused with "STOP takes
  // nothing more".
  const auto bare = [&](CommandKind k) { return w.size() == 1 ? accept({k}) : refuse(verb + " takes nothing more"); };
  if (verb == "RUN_BY_CLOCK") return bare(CommandKind::RunByClock);
  if (verb == "RUN_BY_TIMER") return bare(CommandKind::RunByTimer);
  if (verb == "STOP") return bare(CommandKind::Stop);
  if (verb == "ALL_OFF") return bare(CommandKind::AllOff);
  if (verb == "RESET_COUNTER") {
    if (w.size() != 2) return refuse("RESET_COUNTER takes the counter, 1 or 2");
    const auto n = number(w[1], 1, 2);
    if (!n) return refuse("no counter " + w[1]);
    return accept({CommandKind::ResetCounter, *n});
  }
  if (verb == "TEST_OUTPUT") {
    if (w.size() < 2 || w.size() > 3) return refuse("TEST_OUTPUT takes the output (1 to 8) and the seconds");
    const auto n = number(w[1], 1, 8);
    if (!n) return refuse("no output " + w[1]);
    // Holds when only the output is given, as in "TEST_OUTPUT 3".
    int seconds = kDefaultTestSeconds;
    if (w.size() == 3) {
      const auto s = number(w[2], 1, kMaxTestSeconds);
      if (!s) return refuse("a test lasts 1 to " + std::to_string(kMaxTestSeconds) + " seconds");
      seconds = *s;
    }
    return accept({CommandKind::TestOutput, *n, seconds});
  }
  return refuse("unknown command");
}

std::string commandText(const Command& c) {
  switch (c.kind) {
    case CommandKind::RunByClock:
      return "RUN_BY_CLOCK";
    case CommandKind::RunByTimer:
      return "RUN_BY_TIMER";
    case CommandKind::Stop:
      return "STOP";
    case CommandKind::AllOff:
      return "ALL_OFF";
    case CommandKind::ResetCounter:
      return "RESET_COUNTER " + std::to_string(c.number);
    case CommandKind::TestOutput:
      // The seconds are written even if the sender left them to the default.
      return "TEST_OUTPUT " + std::to_string(c.number) + ' ' + std::to_string(c.seconds);
  }
  return {};
}

std::string shownPayload(std::string_view payload) {
  std::string out;
  // Counts bytes, not characters: each byte of a UTF-8 sequence becomes its own '?'. A line end
  // that parseCommand() lets through shows as well, so "STOP" with a newline reads "STOP?".
  for (const char c : payload.substr(0, 32)) {
    const auto u = static_cast<unsigned char>(c);
    out += (u >= 0x20 && u <= 0x7e) ? c : '?';
  }
  if (payload.size() > 32) out += "...";
  return out;
}

}  // namespace brevant::mqtt
