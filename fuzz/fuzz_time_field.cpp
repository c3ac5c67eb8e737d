// Any bytes as a time field: no crash, no sanitizer report; an accepted
// time lies within the day and reads back from its own text.

#include <string_view>

#include "fuzz_locales.h"
#include "sequence/time_field.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const brevant::LocaleForms& locale = fuzz::pickLocale(data, size);
  const auto result =
      brevant::parseTimeField({reinterpret_cast<const char*>(data), size}, locale);
  if (!result.ok()) return 0;
  fuzz::require(result.timeOfDay.count() >= 0 && result.timeOfDay < brevant::platform::kDay);
  const auto again = brevant::parseTimeField(brevant::formatTimeOfDay(result.timeOfDay), locale);
  fuzz::require(again.ok() && again.timeOfDay == result.timeOfDay);
  return 0;
}
