// Any bytes from the bus as a command: no crash, no sanitizer report; an
// accepted command is within its limits and reads back from its own text;
// a refusal always says why.

#include <cstdint>
#include <string_view>

#include "fuzz_locales.h"
#include "mqtt/command.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view payload(reinterpret_cast<const char*>(data), size);
  const auto parsed = brevant::mqtt::parseCommand(payload);
  (void)brevant::mqtt::shownPayload(payload);
  if (!parsed.command) {
    fuzz::require(!parsed.refusal.empty());
    return 0;
  }
  const auto& c = *parsed.command;
  fuzz::require(size <= brevant::mqtt::kMaxCommandBytes);
  if (c.kind == brevant::mqtt::CommandKind::TestOutput)
    fuzz::require(c.number >= 1 && c.number <= 8 && c.seconds >= 1 && c.seconds <= brevant::mqtt::kMaxTestSeconds);
  if (c.kind == brevant::mqtt::CommandKind::ResetCounter) fuzz::require(c.number == 1 || c.number == 2);
  const auto again = brevant::mqtt::parseCommand(brevant::mqtt::commandText(c));
  fuzz::require(again.command && *again.command == c);
  return 0;
}
