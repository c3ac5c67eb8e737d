/*
 * Reads the field order and separator from a date pattern in one pass over runs of equal
 * characters.
 */
#include "platform/locale_forms.h"

#include <cctype>

namespace brevant::platform {

bool describeShortDate(std::string_view format, LocaleForms& forms) {
  std::string order;  // "dMy" in the order they come
  char separator = '\0';
  // "dd.MM.yy" is taken as the runs dd, ., MM, ., yy, which leave order "dMy" and separator '.'.
  for (std::size_t i = 0; i < format.size();) {
    const char c = format[i];
    std::size_t run = 1;
    while (i + run < format.size() && format[i + run] == c) ++run;
    if (c == 'd' || c == 'M' || c == 'y') {
      if ((c == 'd' || c == 'M') && run > 2) return false;  // a name, not a number
      if (order.find(c) == std::string::npos) order += c;
    } else if (!order.empty() && separator == '\0' && static_cast<unsigned char>(c) < 0x80 &&
               std::ispunct(static_cast<unsigned char>(c)) != 0) {
      // Only the first ASCII punctuation after a field counts; spaces are passed over, so "yyyy.
      // MM. dd." gives '.'.
      separator = c;
    }
    i += run;
  }
  if (separator == '\0' || separator == ':') return false;
  LocaleForms::DateOrder dateOrder;
  if (order == "yMd") {
    dateOrder = LocaleForms::DateOrder::YMD;
  } else if (order == "Mdy") {
    dateOrder = LocaleForms::DateOrder::MDY;
  } else if (order == "dMy") {
    dateOrder = LocaleForms::DateOrder::DMY;
  } else {
    return false;
  }
  // Set only after every check, so a refusal leaves both fields alone.
  forms.dateOrder = dateOrder;
  forms.dateSeparator = separator;
  return true;
}

}  // namespace brevant::platform
