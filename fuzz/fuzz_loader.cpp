// Any bytes as a sequence file: no crash, no sanitizer report, and an
// outcome that is whole: a runnable table on "Ready", nothing otherwise.

#include <string_view>

#include "fuzz_locales.h"
#include "sequence/loader.h"

// The first byte picks the locale and the rest is the file, so one content can be tried under
// several date and time forms. The outcome is then checked whole: either a table with each row in
// range, or a time or parameter error with its bad lines.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const brevant::LocaleForms& locale = fuzz::pickLocale(data, size);
  const brevant::LoadOutcome o = brevant::loadSequenceBytes({reinterpret_cast<const char*>(data), size}, locale);

  // Checked first, since both branches below dereference it.
  fuzz::require(o.runEnabled.has_value());
  if (o.table) {
    fuzz::require(o.status.text == "Ready" && *o.runEnabled && o.badLines.empty());
    const brevant::StepTable& t = *o.table;
    for (std::size_t i = 0; i < t.size(); ++i) {
      fuzz::require(t._triggers[i].count() >= 0 && t._triggers[i] < brevant::platform::kDay);
      fuzz::require(t._bitNrs[i] >= 1 && t._bitNrs[i] <= 8);
      fuzz::require(t._functs[i] >= brevant::kOn && t._functs[i] <= brevant::kPulse);
      // Relies on the order of the function codes: from kBlink up a first time of 100 to 99999 is
      // needed, below it must be 0.
      const bool timed = t._functs[i] >= brevant::kBlink;
      fuzz::require(timed ? t._timers1[i] >= 100 && t._timers1[i] <= 99999 : t._timers1[i] == 0);
      const bool blink = t._functs[i] == brevant::kBlink;
      fuzz::require(blink ? t._timers2[i] >= 100 && t._timers2[i] <= 99999 : t._timers2[i] == 0);
    }
  } else {
    const std::string_view text = o.status.text;
    fuzz::require(!*o.runEnabled && !o.badLines.empty());
    fuzz::require(text.starts_with("Time Error at ") || text.starts_with("Parameter Error at "));
    // Strictly ascending, so a line reported twice, such as 3 then 3, traps too.
    for (std::size_t i = 1; i < o.badLines.size(); ++i) fuzz::require(o.badLines[i - 1].line < o.badLines[i].line);
  }
  return 0;
}
