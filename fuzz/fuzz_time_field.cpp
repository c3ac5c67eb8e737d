// Any bytes as a time field: no crash, no sanitizer report; an accepted
// time lies within the day, reads back from its own text, and keeps its
// second when more digits of a fraction follow.

#include <string>
#include <string_view>

#include "fuzz_locales.h"
#include "sequence/time_field.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const brevant::LocaleForms& locale = fuzz::pickLocale(data, size);
  const auto result = brevant::parseTimeField({reinterpret_cast<const char*>(data), size}, locale);
  if (!result.ok()) return 0;
  fuzz::require(result.timeOfDay.count() >= 0 && result.timeOfDay < brevant::platform::kDay);
  const std::string text = brevant::formatTimeOfDay(result.timeOfDay);
  const auto again = brevant::parseTimeField(text, locale);
  fuzz::require(again.ok() && again.timeOfDay == result.timeOfDay);
  // Digits finer than 100 ns are dropped: never rounded into the next second.
  const bool hasFraction = text.find('.') != std::string::npos;
  const auto finer = brevant::parseTimeField(text + (hasFraction ? "99" : ".99999999"), locale);
  const auto added = brevant::platform::Ticks{hasFraction ? 0 : 9'999'999};
  fuzz::require(finer.ok() && finer.timeOfDay == result.timeOfDay + added);
  return 0;
}
