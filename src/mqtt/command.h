#pragma once
// What the bus may ask of brevant-run: one command per message, as plain
// text. Anything else is refused with a reason; nothing here acts.

#include <optional>
#include <string>
#include <string_view>

namespace brevant::mqtt {

enum class CommandKind { RunByClock, RunByTimer, Stop, AllOff, ResetCounter, TestOutput };

struct Command {
  CommandKind kind;
  int number = 0;   // the counter (1, 2) or the output (1..8)
  int seconds = 0;  // a test output's hold, 1..kMaxTestSeconds
  friend bool operator==(const Command&, const Command&) = default;
};

inline constexpr int kMaxTestSeconds = 60;
inline constexpr int kDefaultTestSeconds = 1;
// Longer payloads are refused unread: every command fits in a few words.
inline constexpr std::size_t kMaxCommandBytes = 64;

struct ParsedCommand {
  std::optional<Command> command;
  std::string refusal;  // why, when there is no command
};

// RUN_BY_CLOCK, RUN_BY_TIMER, STOP, ALL_OFF, RESET_COUNTER 1|2,
// TEST_OUTPUT 1..8 [SECONDS]; words in any case, separated by spaces.
ParsedCommand parseCommand(std::string_view payload);

// The payload that parses back to `c` (Home Assistant's buttons send it).
std::string commandText(const Command& c);

// A command for the result topic: printable ASCII only, cut short.
std::string shownPayload(std::string_view payload);

}  // namespace brevant::mqtt
