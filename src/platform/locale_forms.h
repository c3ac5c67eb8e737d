#pragma once
// The parts of the user's locale that a step's time field depends on. The
// values come from the system's locale data: Qt's where the program has
// Qt, the Windows locale API on Windows (one source file each, in the
// lorimet_locale library), so the core itself needs neither.

#include <string>
#include <string_view>

namespace brevant::platform {

struct LocaleForms {
  std::string am = "AM";  // UTF-8
  std::string pm = "PM";
  enum class DateOrder { YMD, MDY, DMY };
  DateOrder dateOrder = DateOrder::MDY;
  char dateSeparator = '/';

  // From the user's locale at run time.
  static LocaleForms fromSystem();
  // From a locale by name ("de_DE", "C"), whatever the machine's locale.
  static LocaleForms fromLocaleName(const std::string& name);
};

// Order and separator of a short date format such as "M/d/yy", "dd.MM.yy"
// or "yyyy. MM. dd." (the letters d, M and y, as Qt and Windows write
// them); false, with `forms` unchanged, when it is not all numbers
// ("d MMM yyyy").
bool describeShortDate(std::string_view format, LocaleForms& forms);

}  // namespace brevant::platform
